/*
 * Sets up one Wine prefix for each test suite, named after the test program's process id. It
 * copies the three executables from the Windows build folder into that prefix's C:\orvanta and
 * registers the service with sc. start_service starts the service with net start, then polls its
 * port until it answers. After every test, end_service looks up the service's process id through
 * the control program, kills that process only if it is still alive, and waits until the port
 * refuses connections. The two free functions poll a TCP connection every 100 ms until it succeeds
 * or fails, or until the limit runs out.
 */
#include "service_fixture.hpp"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/http_client.hpp"

namespace orvanta::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Null outside a suite: SetUpTestSuite fills it and TearDownTestSuite resets it. The early return
// in each makes a repeated call do nothing.
std::unique_ptr<WinePrefix> ServiceFixture::prefix_;

void ServiceFixture::SetUpTestSuite() {
    if (prefix_) return;
    const fs::path build = ORVANTA_WINDOWS_BUILD_DIR;
    // Checks the build output before any prefix exists, so a missing build costs no wineboot.
    for (const char* name : {"OrvantaHelperService.exe", "sample_app.exe", "svcctl.exe"}) {
        ASSERT_TRUE(fs::exists(build / name))
            << (build / name) << " is missing: build the windows preset first";
    }
    // The process id keeps concurrent test programs apart, since the WinePrefix constructor first
    // deletes whatever folder it is given.
    prefix_ = std::make_unique<WinePrefix>(fs::path(ORVANTA_E2E_WORK_DIR) /
                                           ("prefix-" + std::to_string(getpid())));
    const fs::path install = prefix_->drive_c() / "orvanta";
    fs::create_directories(install);
    for (const char* name : {"OrvantaHelperService.exe", "sample_app.exe", "svcctl.exe"}) {
        fs::copy_file(build / name, install / name, fs::copy_options::overwrite_existing);
    }
    // SERVICE_EXE is the Windows view of the install folder just filled under drive_c. sc expects
    // each option and its value as separate tokens.
    const auto created =
        prefix_->wine({"sc", "create", "OrvantaHelperService", "binPath=", SERVICE_EXE,
                       "type=", "own", "start=", "demand"});
    ASSERT_EQ(created.exit_code, 0) << created.out << created.err;
}

void ServiceFixture::TearDownTestSuite() {
    if (!prefix_) return;
    // Ends the process before the service entry is deleted.
    end_service();
    prefix_->wine({"sc", "delete", "OrvantaHelperService"});
    prefix_.reset();
}

// Runs after every test, so the next test starts with no service process and a free port.
void ServiceFixture::TearDown() {
    end_service();
}

std::string ServiceFixture::svcctl(const std::vector<std::string>& args) {
    // The exit code is ignored; only the printed answer counts.
    std::string out = prefix_->run(SVCCTL, args).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

void ServiceFixture::start_service() {
    const auto started = prefix_->wine({"net", "start", "OrvantaHelperService"});
    ASSERT_EQ(started.exit_code, 0) << started.out << started.err;
    ASSERT_TRUE(wait_until_served("127.0.0.1", SERVICE_PORT, 30s));
}

std::uint32_t ServiceFixture::service_pid() {
    const std::string pid = svcctl({"pid", "OrvantaHelperService"});
    // For example, "1234" gives 1234, while an empty or non-numeric answer gives 0.
    return pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos
               ? 0
               : static_cast<std::uint32_t>(std::stoul(pid));
}

bool ServiceFixture::process_running(std::uint32_t pid) {
    // Only the exact answer "running" counts as alive; anything else, an empty answer included,
    // counts as ended.
    return svcctl({"wait-exit", std::to_string(pid), "0"}) == "running";
}

void ServiceFixture::end_service() {
    // Wine keeps reporting an ended service as running, with its old id; only a live process
    // with that id is ended.
    if (const auto pid = service_pid(); pid != 0 && process_running(pid)) {
        svcctl({"kill", std::to_string(pid)});
    }
    // EXPECT rather than ASSERT, so the rest of the teardown still runs if the port stays open.
    EXPECT_TRUE(wait_until_not_served("127.0.0.1", SERVICE_PORT, 30s));
}

bool wait_until_served(const std::string& host, std::uint16_t port, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Returns at once if the port already answers. With a 30 s limit this makes up to about 300
    // attempts, 100 ms apart.
    while (!can_connect(host, port)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

bool wait_until_not_served(const std::string& host, std::uint16_t port,
                           std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (can_connect(host, port)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

}  // namespace orvanta::test
