#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orvanta::test {

struct CommandResult {
    int exit_code = -1;  // -1 when the program did not end in time (it was killed)
    std::string out;
    std::string err;
};

// Runs a program with its output captured; the program is killed by its id when it does not end
// within the limit.
CommandResult run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          std::chrono::seconds limit);

// A throwaway Wine prefix with a persistent wineserver. The destructor ends that prefix's
// wineserver (and with it every Wine process of the prefix) and removes the folder.
class WinePrefix {
  public:
    explicit WinePrefix(std::filesystem::path dir);
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;
    ~WinePrefix();

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path drive_c() const { return dir_ / "drive_c"; }

    // wine64 with the arguments, in this prefix.
    CommandResult wine(const std::vector<std::string>& args,
                       std::chrono::seconds limit = std::chrono::seconds(60)) const;
    // A Windows console program of the prefix, e.g. "C:\\orvanta\\svcctl.exe".
    CommandResult run(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::seconds limit = std::chrono::seconds(60)) const;

  private:
    std::vector<std::string> environment() const;
    bool persistent_wineserver_running() const;
    void wineserver(const std::string& flag) const;

    std::filesystem::path dir_;
};

}  // namespace orvanta::test
