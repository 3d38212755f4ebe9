// The platform file layer: files, moves, trees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "HAL/PlatformFile.h"
#include "Misc/Paths.h"

namespace
{
// Each test gets a fresh directory under /tmp, and teardown removes the whole tree, so a test that
// stops at a failed assertion needs no cleanup of its own.
class PlatformFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so this must be a writable array.
        char Template[] = "/tmp/tarn-files-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Dir = Template;
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports failure through it instead of throwing out of
        // teardown.
        std::error_code Ignored;
        std::filesystem::remove_all(std::string(Dir), Ignored);
        FPaths::SetRootDir("");
    }
    FString Dir;
    IPlatformFile& Files = FPlatformFileManager::Get().GetPlatformFile();
};
} // namespace

TEST_F(PlatformFileTest, WriteReadMoveAndTrees)
{
    const FString Deep = Dir + "/a/b/c";
    EXPECT_TRUE(Files.CreateDirectoryTree(Deep));
    EXPECT_TRUE(Files.DirectoryExists(Deep));
    const FString Path = Deep + "/f.bin";
    {
        TUniquePtr<IFileHandle> W = Files.OpenWrite(Path);
        ASSERT_NE(W, nullptr);
        // The zero in the middle checks that the count, not a terminator, sets the length.
        const uint8 Bytes[] = {1, 2, 3, 0, 5};
        EXPECT_TRUE(W->Write(Bytes, 5));
        // An empty write succeeds even with a null buffer and adds nothing: the size below stays
        // 5.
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
    // The destination comes first, the source second.
    EXPECT_TRUE(Files.MoveFile(Moved, Path));
    EXPECT_FALSE(Files.FileExists(Path));
    EXPECT_TRUE(Files.FileExists(Moved));
    EXPECT_TRUE(Files.DeleteFile(Moved));
    // A missing file gives -1, which keeps it distinct from an empty one.
    EXPECT_EQ(Files.FileSize(Moved), -1);

    const FString Temp = FPaths::CreateTempFilename(Dir, ".p-", ".part");
    EXPECT_TRUE(Temp.StartsWith(std::string(Dir + "/.p-")));
    EXPECT_FALSE(Files.FileExists(Temp));
}

TEST_F(PlatformFileTest, OnlyRegularFilesOpenForReading)
{
    const FString Fifo = Dir + "/fifo";
    // A plain blocking open of a FIFO for reading waits for a writer, and none exists here.
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    EXPECT_EQ(Files.OpenRead(Fifo), nullptr); // and does not block
    EXPECT_EQ(Files.OpenRead(Dir), nullptr);
    EXPECT_EQ(Files.OpenRead(Dir + "/missing"), nullptr);
    EXPECT_EQ(Files.OpenWrite(Dir + "/no/such/dir/f"), nullptr);
    EXPECT_FALSE(Files.FileExists(Dir));
}
