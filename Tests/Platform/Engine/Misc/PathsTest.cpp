// The engine's paths: splitting, the root directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "Misc/Paths.h"

TEST(Paths, SplitAndRoot)
{
    struct FCase
    {
        const char* Path;
        const char* Dir;
        const char* Base;
        const char* Ext;
    };
    const FCase Cases[] = {
        {"/r/Saved/Update/list.json", "/r/Saved/Update", "list", "json"},
        {"/r/a.b/c", "/r/a.b", "c", ""},
        {"name.tar.gz", "", "name.tar", "gz"},
        {"/r/dir/", "/r/dir", "", ""},
    };
    for (const FCase& C : Cases)
    {
        FString D, B, E;
        FPaths::Split(C.Path, D, B, E);
        EXPECT_EQ(D, C.Dir) << C.Path;
        EXPECT_EQ(B, C.Base) << C.Path;
        EXPECT_EQ(E, C.Ext) << C.Path;
    }
    // The root always ends with a slash; an empty setting is the working directory.
    FPaths::SetRootDir("/tmp/some-root");
    EXPECT_EQ(FPaths::RootDir(), "/tmp/some-root/");
    FPaths::SetRootDir("");
    EXPECT_EQ(FPaths::RootDir(), std::filesystem::current_path().string() + "/");
}
