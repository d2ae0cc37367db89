#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// libjpeg reports an error by calling error_exit, which must not return: the program's
// readers and writers jump back to a setjmp of theirs with libjpeg's message kept, and
// libjpeg's warnings are never printed.
namespace imaging::formats::jpeg {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void jumpOnError(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

inline void dropMessage(j_common_ptr) {}

// Sets errors up as the error manager to give libjpeg.
inline jpeg_error_mgr *useErrorManager(ErrorManager &errors)
{
    jpeg_error_mgr *base = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = dropMessage;
    errors.message[0] = '\0';
    return base;
}

} // namespace imaging::formats::jpeg
