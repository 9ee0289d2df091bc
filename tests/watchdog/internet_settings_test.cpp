/*
 * Tests the Windows registry readers against real keys in the test prefix. One fixture makes a
 * uniquely named key under HKEY_CURRENT_USER, stores a table of values, checks each read against
 * its expected outcome text, and checks that a missing value gives error 2. Another fixture saves
 * the console user's three Internet Settings values, lets a test change them, and restores or
 * deletes each one in TearDown. Further tests cover the console user's SID, reading and clearing
 * ProxyEnable, and the open error for a user whose hive is not loaded.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/handles.hpp"
#include "platform/win32/wide.hpp"
#include "registry_value_cases.hpp"
#include "watchdog/internet_settings_win32.hpp"

namespace orvanta {
namespace {

// Wine's console user; the test prefix's HKEY_CURRENT_USER is this user's hive.
constexpr std::string_view WINE_CONSOLE_SID = "S-1-5-21-0-0-0-1000";

using test::Bytes;
using test::outcome;
using test::utf16le;
using test::ValueCase;

// An ASSERT inside a void helper returns only from the helper, so the calling test goes on after a
// failed write; the value name is streamed to show which write failed.
void set_value(HKEY key, std::string_view name, DWORD type, const Bytes& data) {
    ASSERT_EQ(RegSetValueExW(key, to_wide(name).c_str(), 0, type, data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
}

// A key of the test's own under HKEY_CURRENT_USER, deleted with everything in it at the end.
class RegistryKey : public testing::Test {
  protected:
    void SetUp() override {
        // A random suffix keeps concurrent runs from sharing a key.
        path_ = L"Software\\OrvantaTest\\" + std::to_wstring(std::random_device{}());
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.put(), nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        key_.reset();
        // Return codes are ignored; RegDeleteKeyW on the shared parent fails and leaves it in
        // place while it still has subkeys, such as another run's key.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OrvantaTest");
    }

    // Stores every case's value first, so that the reads see a key with all of them.
    template <typename Read>
    void expect_reads(const std::vector<ValueCase>& cases, Read read) {
        for (const auto& c : cases) set_value(key_.get(), c.name, c.type, c.data);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case's result column is the text that outcome gives for the read, such as a
            // number, a quoted string, or "error" and a code.
            EXPECT_EQ(outcome(read(key_.get(), c.name)), c.result);
        }
        // A name that was never stored must give error 2, ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(outcome(read(key_.get(), "missing")), "error 2");
    }

    std::wstring path_;
    unique_hkey key_;
};

TEST_F(RegistryKey, ReadsNumbersThroughTheRealPath) {
    // Only REG_DWORD and REG_DWORD_BIG_ENDIAN values of exactly four bytes read as numbers, with
    // {0,0,0,1} big-endian giving 1. A wrong size gives error 13, and any other type gives error
    // 222.
    expect_reads(
        {
            {"dword one", REG_DWORD, {1, 0, 0, 0}, "1"},
            {"dword zero", REG_DWORD, {0, 0, 0, 0}, "0"},
            {"big-endian one", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, "1"},
            {"text one", REG_SZ, utf16le(std::u16string(u"1\0", 2)), "error 222"},
            {"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "error 222"},
            {"dword of two bytes", REG_DWORD, {1, 0}, "error 13"},
            {"dword of eight bytes", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "error 13"},
            {"type 4660", 0x1234, {1, 0, 0, 0}, "error 222"},
        },
        read_dword_value);
}

TEST_F(RegistryKey, ReadsTextsThroughTheRealPath) {
    const std::u16string long_text(3000, u'x');  // 6000 bytes: a second query is needed
    // The string reader drops trailing terminators, joins REG_MULTI_SZ parts with a line feed and
    // leaves REG_EXPAND_SZ unexpanded; expected texts are in printed form, so a backslash appears
    // doubled.
    expect_reads(
        {
            {"plain", REG_SZ, utf16le(std::u16string(u"127.0.0.1:7890\0", 15)),
             "\"127.0.0.1:7890\""},
            {"two terminators", REG_SZ, utf16le(std::u16string(u"127.0.0.1:7890\0\0", 16)),
             "\"127.0.0.1:7890\""},
            {"empty", REG_SZ, utf16le(std::u16string(u"\0", 1)), "\"\""},
            {"spaces", REG_SZ, utf16le(std::u16string(u"   \0", 4)), "\"   \""},
            {"multi", REG_MULTI_SZ, utf16le(std::u16string(u"a:1\0b:2\0\0", 9)), "\"a:1\\nb:2\""},
            {"expand", REG_EXPAND_SZ, utf16le(std::u16string(u"%WINDIR%\\x\0", 11)),
             "\"%WINDIR%\\\\x\""},
            {"dword", REG_DWORD, {1, 0, 0, 0}, "error 222"},
            {"long", REG_SZ, utf16le(long_text + u'\0'),
             testing::PrintToString(std::string(long_text.size(), 'x'))},
        },
        read_string_value);
}

TEST_F(RegistryKey, ReadsRawValuesOfAnySizeWhole) {
    Bytes data(5000);
    // 7 shares no factor with 256, so i * 7 cut to a byte runs through every byte value before
    // repeating (i = 37 gives 259, stored as 3); a shifted or partial read would not match.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    set_value(key_.get(), "binary", REG_BINARY, data);
    set_value(key_.get(), "exactly 2048", REG_BINARY, Bytes(2048, 0xAB));
    set_value(key_.get(), "none", REG_NONE, {});

    auto raw = read_raw_value(key_.get(), "binary");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->type, static_cast<std::uint32_t>(REG_BINARY));
    EXPECT_EQ(raw->data, data);

    raw = read_raw_value(key_.get(), "exactly 2048");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->data, Bytes(2048, 0xAB));

    raw = read_raw_value(key_.get(), "none");
    ASSERT_TRUE(raw.has_value());
    // REG_NONE is type 0, and an empty value reads as a present, empty result rather than an
    // error.
    EXPECT_EQ(raw->type, 0u);
    EXPECT_TRUE(raw->data.empty());
}

TEST(ActiveConsoleUserSid, IsWinesConsoleUser) {
    // The test environment must have a console user with the SID named above.
    EXPECT_EQ(active_console_user_sid(), std::string(WINE_CONSOLE_SID));
}

// The console user's real Internet Settings in the test prefix; every value the test touches
// is put back as it was.
class ConsoleUserSettingsKey : public testing::Test {
  protected:
    static constexpr const wchar_t* NAMES[] = {L"ProxyEnable", L"ProxyServer", L"AutoConfigURL"};

    void SetUp() override {
        // Opens, or creates if absent, the key that internet_settings_path names for the SID under
        // HKEY_USERS.
        const std::wstring path = to_wide(internet_settings_path(WINE_CONSOLE_SID));
        ASSERT_EQ(RegCreateKeyExW(HKEY_USERS, path.c_str(), 0, nullptr, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.put(), nullptr),
                  ERROR_SUCCESS);
        for (const wchar_t* name : NAMES) {
            Saved saved;
            DWORD size = 0;
            // The first query, with no buffer, returns only the size, and the second reads the
            // data; a value that fails either query counts as absent and is deleted in TearDown.
            if (RegQueryValueExW(key_.get(), name, nullptr, &saved.type, nullptr, &size) ==
                ERROR_SUCCESS) {
                saved.data.resize(size);
                if (RegQueryValueExW(key_.get(), name, nullptr, &saved.type, saved.data.data(),
                                     &size) == ERROR_SUCCESS) {
                    saved.present = true;
                }
            }
            // One entry is pushed per name even when the value is absent, so saved_[i] always
            // belongs to NAMES[i] in TearDown.
            saved_.push_back(std::move(saved));
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].present) {
                RegSetValueExW(key_.get(), NAMES[i], 0, saved_[i].type, saved_[i].data.data(),
                               static_cast<DWORD>(saved_[i].data.size()));
            } else {
                RegDeleteValueW(key_.get(), NAMES[i]);
            }
        }
    }

    struct Saved {
        bool present = false;
        DWORD type = 0;
        Bytes data;
    };
    unique_hkey key_;
    std::vector<Saved> saved_;
};

TEST_F(ConsoleUserSettingsKey, ReadsTheSnapshotAndClearsOnlyProxyEnable) {
    set_value(key_.get(), "ProxyEnable", REG_DWORD, {1, 0, 0, 0});
    set_value(key_.get(), "ProxyServer", REG_SZ, utf16le(std::u16string(u"127.0.0.1:7890\0", 15)));
    // An AutoConfigURL of only spaces must come back untrimmed.
    set_value(key_.get(), "AutoConfigURL", REG_SZ, utf16le(std::u16string(u"  \0", 3)));

    auto settings = read_console_user_settings(WINE_CONSOLE_SID);
    ASSERT_TRUE(settings.has_value());
    EXPECT_TRUE(settings->proxy_enabled);
    EXPECT_EQ(settings->proxy_server, "127.0.0.1:7890");
    EXPECT_EQ(settings->auto_config_url, "  ");

    // The second read checks that clearing ProxyEnable leaves ProxyServer and AutoConfigURL as
    // they were.
    ASSERT_TRUE(clear_proxy_enable(WINE_CONSOLE_SID).has_value());

    DWORD type = 0;
    // value starts at 1 so that a read which wrote nothing cannot pass as 0; the size check
    // requires the stored value to be a four-byte DWORD.
    DWORD value = 1;
    DWORD size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key_.get(), L"ProxyEnable", nullptr, &type,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, sizeof value);
    EXPECT_EQ(value, 0u);

    settings = read_console_user_settings(WINE_CONSOLE_SID);
    ASSERT_TRUE(settings.has_value());
    EXPECT_FALSE(settings->proxy_enabled);
    EXPECT_EQ(settings->proxy_server, "127.0.0.1:7890");
    EXPECT_EQ(settings->auto_config_url, "  ");
}

TEST_F(ConsoleUserSettingsKey, AMissingOrMistypedValueLeavesOnlyItsField) {
    // A missing ProxyEnable reads as false, and a DWORD ProxyServer or empty AutoConfigURL reads
    // as nullopt, yet the snapshot as a whole still succeeds; read_string_value alone returns the
    // empty text as "".
    RegDeleteValueW(key_.get(), L"ProxyEnable");
    set_value(key_.get(), "ProxyServer", REG_DWORD, {1, 0, 0, 0});
    set_value(key_.get(), "AutoConfigURL", REG_SZ, utf16le(std::u16string(u"\0", 1)));
    auto settings = read_console_user_settings(WINE_CONSOLE_SID);
    ASSERT_TRUE(settings.has_value());
    EXPECT_FALSE(settings->proxy_enabled);
    EXPECT_EQ(settings->proxy_server, std::nullopt);
    EXPECT_EQ(settings->auto_config_url, std::nullopt);

    // The text "1" is not accepted as ProxyEnable, while a multi-string ProxyServer is read with
    // its parts joined by a line feed.
    set_value(key_.get(), "ProxyEnable", REG_SZ, utf16le(std::u16string(u"1\0", 2)));
    set_value(key_.get(), "ProxyServer", REG_MULTI_SZ, utf16le(std::u16string(u"a:1\0b:2\0\0", 9)));
    settings = read_console_user_settings(WINE_CONSOLE_SID);
    ASSERT_TRUE(settings.has_value());
    EXPECT_FALSE(settings->proxy_enabled);
    EXPECT_EQ(settings->proxy_server, "a:1\nb:2");
}

TEST(InternetSettings, AUserWhoseHiveIsNotLoadedFailsWithTheOpenStatus) {
    // A well-formed SID whose hive is not loaded.
    constexpr std::string_view absent = "S-1-5-21-1-2-3-4";
    const auto settings = read_console_user_settings(absent);
    ASSERT_FALSE(settings.has_value());
    // The error carries ERROR_FILE_NOT_FOUND from opening the user's key.
    EXPECT_EQ(settings.error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

    const auto cleared = clear_proxy_enable(absent);
    ASSERT_FALSE(cleared.has_value());
    EXPECT_EQ(cleared.error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

    // Checks that neither call created a key for the absent SID under HKEY_USERS.
    unique_hkey created;
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, to_wide(absent).c_str(), 0, KEY_READ, created.put()),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace orvanta
