// Objects: weak pointers, iteration in creation order, and the slots garbage collection frees.
#include "ReflectionTestTypes.h"

TEST_F(ReflectionTest, WeakPointersAndIterationInCreationOrder)
{
    UTestThing* A = NewObject<UTestThing>();
    UTestThing* B = NewObject<UTestThing>();
    TWeakObjectPtr<UTestThing> WA(A);
    auto All = GetObjectsOfClass<UTestThing>();
    ASSERT_EQ(All.Num(), 2);
    EXPECT_EQ(All[0], A);
    EXPECT_EQ(All[1], B);
    A->MarkPendingKill();
    EXPECT_FALSE(WA.IsValid());
    EXPECT_EQ(GetObjectsOfClass<UTestThing>().Num(), 1);
    FUObjectArray::Get().CollectGarbage();
    UTestThing* C = NewObject<UTestThing>(); // may reuse A's slot
    EXPECT_FALSE(WA.IsValid());
    EXPECT_TRUE(TWeakObjectPtr<UTestThing>(C).IsValid());
    EXPECT_EQ(Cast<UTestThing>(static_cast<UObject*>(C)), C);
}
