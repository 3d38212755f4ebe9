/*
 * Renders what the reflection registry holds about one package as indented JSON text, and turns
 * flag words into lists of names. DumpPackageToJson looks the package up, then walks its classes,
 * structs, enums and delegate signatures, building one array for each and hanging it on a common
 * root. Parameters, class properties and struct members pass through one helper, so they come out
 * in the same shape. The reflected objects are only read.
 */
#include "UObject/ReflectionDump.h"

#include "Serialization/JsonCodec.h"

using Json = JsonCodec::FJson;

namespace
{
// T is the width of the flag word: uint32 for classes and functions, uint64 for properties, whose
// bits above the 32nd a narrower T would lose.
template <typename T>
TArray<FString> Describe(T Flags, std::initializer_list<std::pair<T, const char*>> Names)
{
    TArray<FString> Out;
    // Names come out in table order, whatever the bit values. A set bit without a table entry is
    // dropped silently, so a new flag appears in the dump only once its table lists it.
    // CLASS_Abstract | CLASS_Config gives Abstract, Config; 0 gives an empty list.
    for (const auto& [Bit, Name] : Names)
        if (Flags & Bit) Out.Add(Name);
    return Out;
}

Json Strings(const TArray<FString>& List)
{
    // Starting from an explicit array keeps a list without entries an array in the output.
    Json A = Json::array();
    for (const FString& S : List) A.push_back(S);
    return A;
}

Json PropertyJson(const FProperty* P)
{
    return Json{
        {"name", P->GetName()}, {"type", P->GetCPPType()}, {"flags", Strings(DescribePropertyFlags(P->PropertyFlags))}};
}

Json ParamsJson(const UFunction* F)
{
    // Lists the function's properties in stored order, unfiltered; flag names such as OutParm and
    // ReturnParm are what tells their roles apart.
    Json Params = Json::array();
    for (const FProperty* P : F->Properties) Params.push_back(PropertyJson(P));
    return Params;
}
} // namespace

TArray<FString> DescribeClassFlags(uint32 F)
{
    return Describe<uint32>(F, {{CLASS_Abstract, "Abstract"},
                                {CLASS_Transient, "Transient"},
                                {CLASS_NotPlaceable, "NotPlaceable"},
                                {CLASS_EditInlineNew, "EditInlineNew"},
                                {CLASS_DefaultToInstanced, "DefaultToInstanced"},
                                {CLASS_CollapseCategories, "CollapseCategories"},
                                {CLASS_Const, "Const"},
                                {CLASS_Interface, "Interface"},
                                {CLASS_Native, "Native"},
                                {CLASS_CompiledFromBlueprint, "CompiledFromBlueprint"},
                                {CLASS_Config, "Config"}});
}

TArray<FString> DescribeFunctionFlags(uint32 F)
{
    return Describe<uint32>(F, {{FUNC_Native, "Native"},
                                {FUNC_Event, "Event"},
                                {FUNC_Static, "Static"},
                                {FUNC_BlueprintCallable, "BlueprintCallable"},
                                {FUNC_BlueprintEvent, "BlueprintEvent"},
                                {FUNC_BlueprintPure, "BlueprintPure"},
                                {FUNC_Const, "Const"},
                                {FUNC_HasOutParms, "HasOutParms"},
                                {FUNC_Delegate, "Delegate"},
                                {FUNC_MulticastDelegate, "MulticastDelegate"}});
}

TArray<FString> DescribePropertyFlags(uint64 F)
{
    return Describe<uint64>(F, {{CPF_Edit, "Edit"},
                                {CPF_EditConst, "EditConst"},
                                {CPF_BlueprintVisible, "BlueprintVisible"},
                                {CPF_BlueprintReadOnly, "BlueprintReadOnly"},
                                {CPF_Transient, "Transient"},
                                {CPF_Deprecated, "Deprecated"},
                                {CPF_Parm, "Parm"},
                                {CPF_OutParm, "OutParm"},
                                {CPF_ReturnParm, "ReturnParm"},
                                {CPF_ReferenceParm, "ReferenceParm"},
                                {CPF_ConstParm, "ConstParm"},
                                {CPF_ExposeOnSpawn, "ExposeOnSpawn"},
                                {CPF_BlueprintAssignable, "BlueprintAssignable"},
                                {CPF_InstancedReference, "InstancedReference"},
                                {CPF_SaveGame, "SaveGame"}});
}

FString DumpPackageToJson(const FName& PackageName)
{
    UPackage* Package = FReflectionRegistry::Get().FindPackage(PackageName);
    // An unknown name gives empty text, which callers can tell from a package with nothing in it:
    // that one still gets its four arrays.
    if (!Package) return FString();
    Json Root;
    Root["package"] = Package->GetName();

    Json Classes = Json::array();
    for (const UClass* C : Package->Classes)
    {
        Json Functions = Json::array(), Events = Json::array(), Properties = Json::array();
        // FUNC_BlueprintEvent alone picks the list, and each function lands in exactly one. A
        // function with FUNC_Event but not FUNC_BlueprintEvent stays under functions, with Event
        // among its flags.
        for (const UFunction* F : C->Functions)
        {
            Json Entry{{"name", F->GetName()},
                       {"flags", Strings(DescribeFunctionFlags(F->FunctionFlags))},
                       {"parameters", ParamsJson(F)}};
            (F->HasAnyFunctionFlags(FUNC_BlueprintEvent) ? Events : Functions).push_back(Entry);
        }
        for (const FProperty* P : C->Properties) Properties.push_back(PropertyJson(P));
        Json Interfaces = Json::array();
        for (const UClass* I : C->Interfaces) Interfaces.push_back(I->GetName());
        // Absence has two forms here: a class without a base gets a null, one without a config
        // name an empty string. Base and interfaces are written by name only, not expanded.
        Classes.push_back(Json{{"name", C->GetName()},
                               {"base", C->GetSuperClass() ? Json(C->GetSuperClass()->GetName()) : Json()},
                               {"flags", Strings(DescribeClassFlags(C->ClassFlags))},
                               {"config", C->ClassConfigName.IsNone() ? Json("") : Json(C->ClassConfigName.ToString())},
                               {"interfaces", Interfaces},
                               {"functions", Functions},
                               {"events", Events},
                               {"properties", Properties}});
    }
    Root["classes"] = Classes;

    Json Structs = Json::array();
    for (const UScriptStruct* S : Package->Structs)
    {
        Json Members = Json::array();
        for (const FProperty* P : S->Properties) Members.push_back(PropertyJson(P));
        Structs.push_back(Json{{"name", S->GetName()},
                               {"base", S->GetSuperStruct() ? Json(S->GetSuperStruct()->GetName()) : Json()},
                               {"members", Members}});
    }
    Root["structs"] = Structs;

    Json Enums = Json::array();
    for (const UEnum* E : Package->Enums)
    {
        Json Values = Json::array();
        // Only names are written, in index order; the numbers behind them do not appear in the
        // dump.
        for (int32 I = 0; I < E->NumEnums(); ++I) Values.push_back(E->GetNameStringByIndex(I));
        Enums.push_back(Json{{"name", E->GetName()}, {"values", Values}});
    }
    Root["enums"] = Enums;

    Json Delegates = Json::array();
    // A signature is a function too, but of its flags only the multicast bit is written, as a
    // boolean.
    for (const UFunction* F : Package->DelegateSignatures)
        Delegates.push_back(Json{{"name", F->GetName()},
                                 {"multicast", F->HasAnyFunctionFlags(FUNC_MulticastDelegate)},
                                 {"parameters", ParamsJson(F)}});
    Root["delegates"] = Delegates;
    return JsonCodec::DumpIndented(Root, 2);
}
