#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvanta::test {

// The sample application's path as this build's programs name it.
std::string sample_app();

// The activity log's entries, oldest first, without their line feeds.
std::vector<std::string> log_entries();
// Whether these entries stand in the log one after another.
bool log_has_in_a_row(const std::vector<std::string>& wanted);

// Polls until the condition holds; the limit only keeps a broken build from hanging the run.
bool eventually(const std::function<bool()>& condition);

// Starts the sample with an allowed digest in a mode that first writes "pid <id>" ("pid",
// "pid-exit"), and returns that id (0 when it did not come).
unsigned long start_reporting(const std::string& mode, const std::string& allowed_digest);

// A folder of its own under the system's temporary folder, removed with what it holds.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name, const std::string& content) const;
    std::string path() const { return path_.string(); }
    std::string path_of(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace orvanta::test
