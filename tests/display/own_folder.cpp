// CTest runs the tests of this program in parallel processes, and the tests
// write their pictures and screen definitions under fixed names relative to
// the working directory (the file access layer opens real files there). Each
// process therefore works in a folder of its own, removed at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/kit/kit.h"

namespace {

class OwnFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        folder_ = std::make_unique<kit::TempDir>("zanto-display", std::filesystem::temp_directory_path());
        std::filesystem::current_path(folder_->path);
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        folder_.reset();
    }

private:
    std::filesystem::path old_;
    std::unique_ptr<kit::TempDir> folder_;
};

const auto* own_folder = ::testing::AddGlobalTestEnvironment(new OwnFolder);

}  // namespace
