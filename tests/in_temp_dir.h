// A test fixture that runs each test inside a fresh, empty working directory of its own, and
// removes it afterwards: for code that works in the current directory, as the scratch file does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_files.h"

class In_Temp_Dir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = e2e::make_temp_dir();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        e2e::remove_tree(dir);
    }
    std::string dir;
    std::filesystem::path previous;
};
