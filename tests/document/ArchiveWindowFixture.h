#pragma once

#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/ArchiveClientSetup.h"
#include "support/ArchiveTestServer.h"
#include "support/DocumentFixtures.h"
#include "support/FileContents.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The real main window, logged in with both rights to the test archive server on
// 127.0.0.1, with quick timer steps and scripted boxes.
class ArchiveWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        ASSERT_TRUE(server.listen());
        m_client.emplace(server);

        window = std::make_unique<frmImgClnt>();
        window->show();
        QApplication::processEvents();
        // Logged in as the login dialog leaves it.
        window->setLoginPanelText(QStringLiteral("JDOE"));
        modVars.RightRetrieve = true;
        modVars.RightArchive = true;
    }

    // JDOE, who may view and update, and record A1 (indexed P1, P2): a fax of three pages.
    void serveAFaxAsA1()
    {
        server.addUser("JDOE", "secret", {"ACHVIEW", "ACHUPD"});
        const QString served = scratchPath("served.tif");
        writeFaxTiff(served, 3);
        server.addDocument("A1", "P1", "P2", fileBytes(served));
    }

    ScriptedDialogs script;
    ArchiveTestServer server;
    std::unique_ptr<frmImgClnt> window;

private:
    std::optional<ArchiveClientSetup> m_client;
};
