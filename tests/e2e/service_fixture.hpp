#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wine_prefix.hpp"

namespace orvanta::test {

constexpr std::uint16_t SERVICE_PORT = 47890;
inline const std::string INSTALL_DIR = "C:\\orvanta";
inline const std::string SERVICE_EXE = INSTALL_DIR + "\\OrvantaHelperService.exe";
inline const std::string SAMPLE_APP = INSTALL_DIR + "\\sample_app.exe";
inline const std::string SVCCTL = INSTALL_DIR + "\\svcctl.exe";

// One throwaway Wine prefix for the whole test program, with the service executable, the sample
// application and the control program copied to C:\orvanta and the service created with
// `sc create` (own process, demand start). Removed, with every process of it, at the end.
class ServiceFixture : public testing::Test {
  public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

  protected:
    void TearDown() override;

    static WinePrefix& prefix() { return *prefix_; }
    // The control program's answer, without its line ending.
    static std::string svcctl(const std::vector<std::string>& args);

    // net start, then waits until 127.0.0.1:47890 accepts connections.
    static void start_service();
    // The Windows process id of the service's process, 0 when the manager knows none.
    static std::uint32_t service_pid();
    // Whether the Windows process with that id is still running.
    static bool process_running(std::uint32_t pid);
    // Ends the service's process by its id if it still runs, and waits until the port is free.
    static void end_service();

  private:
    static std::unique_ptr<WinePrefix> prefix_;
};

// Whether something accepts TCP connections on the address within the limit.
bool wait_until_served(const std::string& host, std::uint16_t port, std::chrono::seconds limit);
bool wait_until_not_served(const std::string& host, std::uint16_t port, std::chrono::seconds limit);

}  // namespace orvanta::test
