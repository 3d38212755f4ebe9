// Raising an event from native code: a call that does not fit the event stops the program.
#include "ReflectionTestTypes.h"

TEST_F(ReflectionTest, RaisingAnEventWithArgumentsThatDoNotFitStopsTheProgram)
{
    UTestThing* T = NewObject<UTestThing>();
    EXPECT_FALSE(CallEvent<bool>(T, "BP_NoSuchEvent", 1.5)); // no such event: nothing happens
    EXPECT_DEATH(CallEvent<bool>(T, "BP_Query", 1.5), "do not fit");
}
