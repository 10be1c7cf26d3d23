// The single-instance lock of the SDL back end: one program of a class per X display, however the
// display is spelled, and per run folder, whatever the displays; a refused start asks the running
// program to come forward.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/sdl_instance.h"

namespace {

TEST(SdlInstance, OneDisplayHasOneSpelling) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    struct Case {
        std::string display, key;
    };
    const std::vector<Case> cases = {
        {":95", ":95"},
        {":95.0", ":95"},
        {":95.1", ":95"},
        {":095", ":95"},
        {"localhost:95", ":95"},
        {"LocalHost:95.0", ":95"},
        {"unix:95", ":95"},
        {"unix/:95", ":95"},
        {"127.0.0.1:95", ":95"},
        {"[::1]:95", ":95"},
        {std::string(host) + ":95", ":95"},
        {"tcp/Other.Example:95.0", "other.example:95"},
        {"other:95", "other:95"},
        {":96", ":96"},
        {":0", ":0"},
        {"", ""},
        {"wayland-0", "wayland-0"},
        {":x", ":x"},
        {":95x", ":95x"},
    };
    for (const Case &c : cases) EXPECT_EQ(pl::instance_display(c.display.c_str()), c.key) << c.display;
    EXPECT_EQ(pl::instance_display(nullptr), "");
}

class SdlInstanceLock : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = std::filesystem::temp_directory_path() / ("zr_instance_" + std::to_string(::getpid()));
        std::filesystem::create_directories(base_ / "run");
        std::filesystem::create_directories(base_ / "a");
        std::filesystem::create_directories(base_ / "b");
        old_dir_ = std::filesystem::current_path();
        const char *d = std::getenv("DISPLAY");
        had_display_ = d != nullptr;
        if (d) old_display_ = d;
        const char *r = std::getenv("XDG_RUNTIME_DIR");
        had_runtime_ = r != nullptr;
        if (r) old_runtime_ = r;
        ::setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
    }
    void TearDown() override {
        locks_.clear();
        std::filesystem::current_path(old_dir_);
        if (had_display_)
            ::setenv("DISPLAY", old_display_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        if (had_runtime_)
            ::setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(base_);
    }
    // A program of class "ZR-LOCK-TEST" starting in folder `folder` on `display`: true when it
    // runs (it keeps its lock until the test ends).
    bool starts(const char *folder, const char *display, const char *cls = "ZR-LOCK-TEST") {
        std::filesystem::current_path(base_ / folder);
        ::setenv("DISPLAY", display, 1);
        auto lock = std::make_unique<pl::InstanceLock>();
        const bool other = lock->other_instance_raise(cls);
        if (!other) locks_.push_back(std::move(lock));
        return !other;
    }
    std::vector<std::unique_ptr<pl::InstanceLock>> locks_;

  private:
    std::filesystem::path base_, old_dir_;
    std::string old_display_, old_runtime_;
    bool had_display_ = false, had_runtime_ = false;
};

TEST_F(SdlInstanceLock, OneProgramPerDisplayAndPerFolder) {
    ASSERT_TRUE(starts("a", ":95"));
    pl::InstanceLock &first = *locks_[0];
    EXPECT_FALSE(first.raise_requested());
    // The same display spelled otherwise, from another folder: refused, and the first is asked to
    // come forward.
    for (const char *display : {":95", ":95.0", "localhost:95", "unix/:95"}) {
        EXPECT_FALSE(starts("b", display)) << display;
        EXPECT_TRUE(first.raise_requested()) << display;
        EXPECT_FALSE(first.raise_requested()) << display;
    }
    // The same folder on another display: refused too.
    EXPECT_FALSE(starts("a", ":96"));
    EXPECT_TRUE(first.raise_requested());
    // Another folder on another display runs; so does another class in the first one's folder.
    EXPECT_TRUE(starts("b", ":96"));
    EXPECT_FALSE(starts("a", ":96.0"));
    EXPECT_FALSE(starts("b", ":97"));
    EXPECT_TRUE(starts("a", ":97", "ZR-LOCK-OTHER"));
    // Once the first program ends its display and folder are free again.
    locks_.erase(locks_.begin());
    EXPECT_TRUE(starts("a", ":95"));
}

}  // namespace
