// The platform file layer, the engine's paths and MD5.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "HAL/PlatformFile.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"

namespace
{
class PlatformFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char Template[] = "/tmp/tarn-files-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Dir = Template;
    }
    void TearDown() override
    {
        std::error_code Ignored;
        std::filesystem::remove_all(std::string(Dir), Ignored);
        FPaths::SetRootDir("");
    }
    FString Dir;
    IPlatformFile& Files = FPlatformFileManager::Get().GetPlatformFile();
};
} // namespace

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

TEST_F(PlatformFileTest, WriteReadMoveAndTrees)
{
    const FString Deep = Dir + "/a/b/c";
    EXPECT_TRUE(Files.CreateDirectoryTree(Deep));
    EXPECT_TRUE(Files.DirectoryExists(Deep));
    const FString Path = Deep + "/f.bin";
    {
        TUniquePtr<IFileHandle> W = Files.OpenWrite(Path);
        ASSERT_NE(W, nullptr);
        const uint8 Bytes[] = {1, 2, 3, 0, 5};
        EXPECT_TRUE(W->Write(Bytes, 5));
        EXPECT_TRUE(W->Write(nullptr, 0));
        EXPECT_TRUE(W->Flush(true));
    }
    EXPECT_EQ(Files.FileSize(Path), 5);
    {
        TUniquePtr<IFileHandle> W = Files.OpenWrite(Path); // replaces, never appends
        const uint8 One = 9;
        W->Write(&One, 1);
    }
    TUniquePtr<IFileHandle> R = Files.OpenRead(Path);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->Size(), 1);
    uint8 Got[2] = {0, 0};
    EXPECT_FALSE(R->Read(Got, 2)); // only one byte is there
    R.reset();

    const FString Moved = Dir + "/moved.bin";
    EXPECT_TRUE(Files.MoveFile(Moved, Path));
    EXPECT_FALSE(Files.FileExists(Path));
    EXPECT_TRUE(Files.FileExists(Moved));
    EXPECT_TRUE(Files.DeleteFile(Moved));
    EXPECT_EQ(Files.FileSize(Moved), -1);

    const FString Temp = FPaths::CreateTempFilename(Dir, ".p-", ".part");
    EXPECT_TRUE(Temp.StartsWith(std::string(Dir + "/.p-")));
    EXPECT_FALSE(Files.FileExists(Temp));
}

TEST_F(PlatformFileTest, OnlyRegularFilesOpenForReading)
{
    const FString Fifo = Dir + "/fifo";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    EXPECT_EQ(Files.OpenRead(Fifo), nullptr); // and does not block
    EXPECT_EQ(Files.OpenRead(Dir), nullptr);
    EXPECT_EQ(Files.OpenRead(Dir + "/missing"), nullptr);
    EXPECT_EQ(Files.OpenWrite(Dir + "/no/such/dir/f"), nullptr);
    EXPECT_FALSE(Files.FileExists(Dir));
}

TEST(SecureHash, Md5OfKnownInputsInPiecesOrWhole)
{
    EXPECT_EQ(FMD5::HashBytes(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
    const std::string Fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(FMD5::HashBytes(reinterpret_cast<const uint8*>(Fox.data()), Fox.size()), "9e107d9d372bb6826bd81d3542a419d6");
    FMD5 Pieces;
    Pieces.Update(reinterpret_cast<const uint8*>(Fox.data()), 10);
    Pieces.Update(reinterpret_cast<const uint8*>(Fox.data()) + 10, Fox.size() - 10);
    uint8 Digest[16];
    ASSERT_TRUE(Pieces.Final(Digest));
    EXPECT_EQ(FMD5::ToHex(Digest), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_FALSE(Pieces.Final(Digest)); // a digest is made once
}
