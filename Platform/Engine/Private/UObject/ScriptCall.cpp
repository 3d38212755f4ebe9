// ScriptCall.h is read through Object.h, after the types it uses.
#include "UObject/Object.h"

#include <cstdio>
#include <cstdlib>

void Reflection::FailEventCall(const UObject* Object, const FName& EventName)
{
    std::fprintf(stderr, "fatal: event %s of %s raised with arguments that do not fit it\n",
                 EventName.ToString().c_str(),
                 Object && Object->GetClass() ? Object->GetClass()->GetName().c_str() : "?");
    std::abort();
}
