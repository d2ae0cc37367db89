// The Tools menu's editing dialogs: effects, crop and resize, colour depth, colour
// replacement, colour separation and intensity levels.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"
#include "tools/frmILevel.h"
#include "tools/frmImgColDep.h"
#include "tools/frmImgColRep.h"
#include "tools/frmImgColSep.h"
#include "tools/frmImgProc.h"
#include "tools/frmImgSize.h"

void frmImgClnt::showEffectDialog(const QString &word)
{
    modVars.CurrToolCmd = word;
    {
        // The command word goes both into CurrToolCmd and to the dialog, which works on the main
        // view. The dialog sits in its own block, so it is destroyed before the selection is
        // cleared.
        frmImgProc dialog(*m_ixMain, modVars.CurrToolCmd, this);
        dialogs::provider().showModal(&dialog);
    }
    fnClearSelection();
}

// The size dialog gets a callback that clears the selection while it is open. After it closes,
// only Crop clears it again; Resize leaves any selection as it is.
void frmImgClnt::showSizeDialog(const QString &word)
{
    modVars.CurrToolCmd = word;
    {
        frmImgSize dialog(*m_ixMain, modVars.CurrToolCmd, [this] { fnClearSelection(); }, this);
        dialogs::provider().showModal(&dialog);
    }
    if (word == QLatin1String("CROP"))
        fnClearSelection();
}

void frmImgClnt::mnuToolsCrop_Click() { showSizeDialog(QStringLiteral("CROP")); }
void frmImgClnt::mnuToolsResize_Click() { showSizeDialog(QStringLiteral("RESIZE")); }
// Brightness and Contrast pass the same command word, so both open the same dialog.
void frmImgClnt::mnuToolsBrightness_Click() { showEffectDialog(QStringLiteral("BRIGHTNESS & CONTRAST")); }
void frmImgClnt::mnuToolsContrast_Click() { showEffectDialog(QStringLiteral("BRIGHTNESS & CONTRAST")); }
void frmImgClnt::mnuToolsGrayScale_Click() { showEffectDialog(QStringLiteral("GRAYSCALE")); }
void frmImgClnt::mnuToolsButtonize_Click() { showEffectDialog(QStringLiteral("BUTTONIZE")); }
void frmImgClnt::mnuToolsPerspective_Click() { showEffectDialog(QStringLiteral("PERSPECTIVE")); }
void frmImgClnt::mnuToolsPinch_Click() { showEffectDialog(QStringLiteral("PINCH")); }
void frmImgClnt::mnuToolsRipple_Click() { showEffectDialog(QStringLiteral("RIPPLE")); }
void frmImgClnt::mnuToolsSwirl_Click() { showEffectDialog(QStringLiteral("SWIRL")); }
void frmImgClnt::mnuToolsTwist_Click() { showEffectDialog(QStringLiteral("TWIST")); }
void frmImgClnt::mnuToolsBlend_Click() { showEffectDialog(QStringLiteral("BLEND")); }
void frmImgClnt::mnuToolsBlur_Click() { showEffectDialog(QStringLiteral("BLUR")); }
void frmImgClnt::mnuToolsDiffuse_Click() { showEffectDialog(QStringLiteral("DIFFUSE")); }
void frmImgClnt::mnuToolsDilate_Click() { showEffectDialog(QStringLiteral("DILATE")); }
void frmImgClnt::mnuToolsEmboss_Click() { showEffectDialog(QStringLiteral("EMBOSS")); }
void frmImgClnt::mnuToolsEqualize_Click() { showEffectDialog(QStringLiteral("EQUALIZE")); }
void frmImgClnt::mnuToolsErode_Click() { showEffectDialog(QStringLiteral("ERODE")); }
void frmImgClnt::mnuToolsGamma_Click() { showEffectDialog(QStringLiteral("GAMMA")); }
void frmImgClnt::mnuToolsMedian_Click() { showEffectDialog(QStringLiteral("MEDIAN")); }
void frmImgClnt::mnuToolsMosiac_Click() { showEffectDialog(QStringLiteral("MOSIAC")); }
void frmImgClnt::mnuToolsMBlur_Click() { showEffectDialog(QStringLiteral("MBLUR")); }
void frmImgClnt::mnuToolsNegate_Click() { showEffectDialog(QStringLiteral("NEGATE")); }
void frmImgClnt::mnuToolsNoise_Click() { showEffectDialog(QStringLiteral("NOISE")); }
void frmImgClnt::mnuToolsOutline_Click() { showEffectDialog(QStringLiteral("OUTLINE")); }
void frmImgClnt::mnuToolsPosterize_Click() { showEffectDialog(QStringLiteral("POSTERIZE")); }
void frmImgClnt::mnuToolsParabolic_Click() { showEffectDialog(QStringLiteral("PARABOLIC")); }
void frmImgClnt::mnuToolsSharpen_Click() { showEffectDialog(QStringLiteral("SHARPEN")); }
void frmImgClnt::mnuToolsSoften_Click() { showEffectDialog(QStringLiteral("SOFTEN")); }
void frmImgClnt::mnuToolsSolarize_Click() { showEffectDialog(QStringLiteral("SOLARIZE")); }
void frmImgClnt::mnuToolsAdjRGB_Click() { showEffectDialog(QStringLiteral("ADJRGB")); }
void frmImgClnt::mnuToolsAdjHSL_Click() { showEffectDialog(QStringLiteral("ADJHSL")); }

// The colour depth, colour replacement, separation and intensity level dialogs act on the main
// view directly. Unlike the effect dialogs, they leave the selection and the modified flags as
// they are.
void frmImgClnt::mnuToolsDepth_Click()
{
    frmImgColDep dialog(*m_ixMain, this);
    dialogs::provider().showModal(&dialog);
}

void frmImgClnt::mnuToolsReplaceCols_Click()
{
    frmImgColRep dialog(*m_ixMain, this);
    dialogs::provider().showModal(&dialog);
}

void frmImgClnt::mnuToolsSeparation_Click()
{
    frmImgColSep dialog(*m_ixMain, this);
    dialogs::provider().showModal(&dialog);
}

void frmImgClnt::mnuToolsIntLvl_Click()
{
    // Shown without an owner window.
    frmILevel dialog(*m_ixMain, nullptr);
    dialogs::provider().showModal(&dialog);
}
