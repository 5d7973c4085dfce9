/*
 * Starts the built launcher twice against a local nginx HTTPS server, once with the server's CA
 * file copied beside it as "cacert.pem" and once without, and tells the runs apart by what reached
 * nginx. A served request shows up in the access log; a rejected handshake shows up only in
 * nginx's error log.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/app/app_test_util.h"
#include "tests/support/nginx_server.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using apptest::LauncherFolder;
using apptest::WaitFor;

// The launcher's directory server is an HTTPS server whose certificate only a "cacert.pem" beside the
// launcher vouches for; without that file the platform's store rejects it during the handshake.
TEST(LauncherCertificates, ACertificateFileBesideTheLauncherIsTrustedInsteadOfThePlatformStore) {
    for (bool withCertificateFile : {true, false}) {
        LauncherFolder folder;
        test::TempDir serverFolder;
        std::filesystem::create_directories(serverFolder.Path() / "www");
        std::string handshakeLog = serverFolder / "handshake.log";
        test::NginxServer nginx{serverFolder.Path() / "nginx", serverFolder.Path() / "www"};
        // nginx logs a client's rejected handshake at info level, so the error log must go down to
        // info for the wait below to find "unknown ca".
        nginx.SetExtraConfig("error_log " + handshakeLog + " info;");
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        test::WriteLocalSettings(folder.Path(), nginx.BaseUrl());
        if (withCertificateFile) std::filesystem::copy_file(nginx.CaFile(), folder.Path() / "cacert.pem");

        pid_t pid = folder.Start();
        if (withCertificateFile) {
            EXPECT_TRUE(WaitFor([&] { return !nginx.AccessLog().empty(); })) << "no request got through";
        } else {
            EXPECT_TRUE(WaitFor([&] {
                return test::TempDir::Read(handshakeLog).find("unknown ca") != std::string::npos;
            })) << test::TempDir::Read(handshakeLog);
            // An empty access log means no request got past the handshake.
            EXPECT_TRUE(nginx.AccessLog().empty());
        }
        // The launcher is expected to treat SIGTERM as a normal shutdown and exit with 0, whether
        // or not its requests got through.
        kill(pid, SIGTERM);
        EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0);
    }
}

}  // namespace
