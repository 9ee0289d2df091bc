/*
 * Tests the owner-marker functions against a real file on Windows. Each test points ProgramData at
 * a fresh temporary folder and writes a usable marker at the path marker_path gives; the guard
 * restores ProgramData when the fixture is destroyed. The cases are a read-only marker, a marker
 * held open by another handle with and without delete sharing, and ProgramData values whose
 * folder, drive or share does not exist.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "environment.hpp"
#include "platform/win32/handles.hpp"
#include "platform/win32/wide.hpp"
#include "watchdog/owner_marker.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view USABLE =
    R"({"schema_version": 1, "host": "127.0.0.1", "port": 7890, "proxy_server": "127.0.0.1:7890", "set_at": "2024-05-01T08:30:00.000Z"})";

class WindowsMarkerFile : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("orvanta-marker-" + std::to_string(std::random_device{}()));
        // The Orvanta subfolder is created so the marker file can be written; marker_path is
        // called after ProgramData is set, so its result points inside root_.
        fs::create_directories(root_ / "Orvanta");
        test::set_environment_variable("ProgramData", root_.string());
        path_ = to_wide(marker_path().value());
        std::ofstream(fs::path(path_), std::ios::binary) << USABLE;
    }
    void TearDown() override {
        // Clears a read-only attribute left by a test so remove_all can delete the file; errors
        // from remove_all are ignored.
        SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    bool exists() const { return GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // Built when the fixture is constructed, before SetUp changes ProgramData, so it saves the
    // value from before the test.
    test::EnvironmentVariableGuard program_data_{"ProgramData"};
    fs::path root_;
    std::wstring path_;
};

TEST_F(WindowsMarkerFile, RemovesAReadOnlyMarkerThatDeleteFileRefuses) {
    ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
    // Shows that a plain DeleteFileW is refused, so the removal below passes only if remove_marker
    // deals with the read-only attribute.
    ASSERT_FALSE(DeleteFileW(path_.c_str()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_TRUE(remove_marker().has_value());
    EXPECT_FALSE(exists());
    // A second removal, with no file left, must still succeed.
    EXPECT_TRUE(remove_marker().has_value());
}

TEST_F(WindowsMarkerFile, ReadsAMarkerTheOwnerHoldsOpenForWriting) {
    // The owner holds write access and shares only reading, so read_marker succeeds only if it
    // opens the file with write sharing allowed.
    const unique_handle owner(CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(owner);
    const auto marker = read_marker();
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->port, 7890);
}

TEST_F(WindowsMarkerFile, ReportsAMarkerThatCannotBeRemoved) {
    // Held open without delete sharing, the file cannot be removed by anyone.
    const unique_handle owner(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(owner);
    const auto removed = remove_marker();
    ASSERT_FALSE(removed.has_value());
    // remove_marker reports the sharing violation instead of success, and the file stays.
    EXPECT_EQ(removed.error().code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(exists());
}

TEST_F(WindowsMarkerFile, AMissingFolderOrDriveCountsAsNoMarker) {
    // A missing subfolder, a drive letter that does not exist and an unreachable share must each
    // read as no marker, with removal still succeeding.
    for (const std::string& program_data : {root_.string() + "\\absent", std::string("Q:\\absent"),
                                            std::string("\\\\absent\\share")}) {
        SCOPED_TRACE(program_data);
        test::set_environment_variable("ProgramData", program_data);
        EXPECT_FALSE(read_marker().has_value());
        EXPECT_TRUE(remove_marker().has_value());
    }
}

}  // namespace
}  // namespace orvanta
