// CTest runs the tests of this program in parallel processes, and the tests
// write their pictures and screen definitions under fixed names relative to
// the working directory (the file access layer opens real files there). Each
// process therefore works in a folder of its own, removed at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class OwnFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::string templ = (std::filesystem::temp_directory_path() / "zanto-display-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        folder_ = templ;
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path old_, folder_;
};

const auto* own_folder = ::testing::AddGlobalTestEnvironment(new OwnFolder);

}  // namespace
