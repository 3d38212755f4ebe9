// The reflection dump of a package.
#include "ReflectionTestTypes.h"

#include "UObject/Content.h"
#include "UObject/ReflectionDump.h"

// The dump is the layout `tarn types` prints; content-given names that are not UTF-8 are
// written with U+FFFD instead of stopping the dump.
TEST_F(ReflectionTest, PackageDumpIsIndentedJsonWhateverTheNames)
{
    EXPECT_EQ(DumpPackageToJson(TEST_PACKAGE).rfind("{\n  \"package\": \"/Script/EngineTest\",\n  \"classes\": [", 0),
              0u);
    EXPECT_EQ(DumpPackageToJson("/Script/NoSuchPackage"), "");
    FContentClass Def(FString("BP_Dumped\xff"), UObject::StaticClass());
    ASSERT_NE(Def.Register(), nullptr) << Def.Error();
    EXPECT_TRUE(DumpPackageToJson("/Game").Contains("\"BP_Dumped\xEF\xBF\xBD\""));
}
