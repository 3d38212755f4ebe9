// Basic value types of the engine: integers, strings, names, texts and containers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using TCHAR = char;

#define INDEX_NONE (-1)
// TCHAR is plain char, so literals need no prefix.
#define TEXT(x) x

// Strings are UTF-8 inside. The conversions at the plug-in boundaries are kept as functions so
// that each boundary stays visible, even though they copy.
class FString : public std::string
{
public:
    using std::string::string;
    FString() = default;
    // Inherited constructors leave out the base's copy and move constructors. These two let
    // results of std::string operations, such as a + b or substr, become an FString again.
    FString(const std::string& S) : std::string(S) {}
    FString(std::string&& S) : std::string(std::move(S)) {}
    FString(std::string_view S) : std::string(S) {}

    // Counts bytes, not characters: a two-byte UTF-8 letter such as é gives 2.
    int32 Len() const { return static_cast<int32>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
    // The pointer holds only until the string is changed or destroyed.
    const char* operator*() const { return c_str(); }

    bool Equals(const FString& Other, bool bIgnoreCase = false) const;
    // Searching backwards from position 0 tests that position alone, so the rest of the string is
    // not scanned. An empty prefix matches.
    bool StartsWith(std::string_view Prefix) const { return rfind(Prefix, 0) == 0; }
    bool Contains(std::string_view Part) const { return find(Part) != npos; }
    FString ToLower() const;
    FString ToUpper() const;
    FString Replace(std::string_view From, std::string_view To) const;

    static FString FromInt(int64 Value) { return FString(std::to_string(Value)); }
    // The attribute makes the compiler check arguments against the format. An FString must be
    // passed for %s as *S, not as the object.
    static FString Printf(const char* Format, ...) __attribute__((format(printf, 1, 2)));
};

// The standard hash for std::string does not apply to a derived class, so unordered containers
// need this one. It is case-sensitive, like the string's ==.
template <>
struct std::hash<FString>
{
    size_t operator()(const FString& S) const noexcept { return std::hash<std::string>()(S); }
};

// ASCII case-insensitive helpers shared by FName and the JSON reader.
bool AsciiEqualsIgnoreCase(std::string_view A, std::string_view B);
// Below zero means A sorts first; FName's < relies on that sign.
int AsciiCompareIgnoreCase(std::string_view A, std::string_view B);

// An engine name: case-insensitive; the empty text and "None" are the none name.
class FName
{
public:
    FName() = default;
    // A null pointer becomes the empty text, because building a string_view from null is
    // undefined.
    FName(const char* Text) : FName(std::string_view(Text ? Text : "")) {}
    FName(std::string_view Text);
    FName(const std::string& Text) : FName(std::string_view(Text)) {}
    FName(const FString& Text) : FName(std::string_view(Text)) {}

    // Tests for empty text alone, so the constructor must store "None" as empty; otherwise such a
    // name would not count as none.
    bool IsNone() const { return Text.empty(); }
    FString ToString() const { return IsNone() ? FString("None") : Text; }
    // The name's text without the "None" spelling of the none name.
    const FString& GetPlainText() const { return Text; }

    bool operator==(const FName& Other) const { return AsciiEqualsIgnoreCase(Text, Other.Text); }
    bool operator!=(const FName& Other) const { return !(*this == Other); }
    // Must ignore case just as == does. TMap finds keys by this order, so a case-sensitive version
    // would give Foo and foo separate entries although they compare equal.
    bool operator<(const FName& Other) const { return AsciiCompareIgnoreCase(Text, Other.Text) < 0; }

private:
    FString Text;
};

#define NAME_None FName()

template <>
struct std::hash<FName>
{
    // Names that compare equal must hash alike, so the hash has to ignore ASCII case too.
    size_t operator()(const FName& N) const noexcept;
};

// Localisable text; the engine stand-in keeps only the display string.
class FText
{
public:
    FText() = default;
    static FText FromString(const FString& S)
    {
        FText T;
        T.Str = S;
        return T;
    }
    static FText GetEmpty() { return FText(); }
    const FString& ToString() const { return Str; }
    bool IsEmpty() const { return Str.empty(); }
    // Compares the text exactly, case included.
    bool EqualTo(const FText& Other) const { return Str == Other.Str; }

private:
    FString Str;
};

// UTF-8 conversions at the boundaries of the plug-ins (their strings are UTF-8 too).
std::string TCHAR_TO_UTF8_String(const FString& S);
FString UTF8_TO_TCHAR_String(std::string_view S);

template <typename T>
class TArray : public std::vector<T>
{
    using Base = std::vector<T>;

public:
    using Base::Base;
    TArray() = default;
    TArray(const Base& V) : Base(V) {}
    TArray(Base&& V) : Base(std::move(V)) {}

    int32 Num() const { return static_cast<int32>(this->size()); }
    bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Num(); }
    // Returns the new item's index: adding to an array of three gives 3.
    int32 Add(const T& Item)
    {
        this->push_back(Item);
        return Num() - 1;
    }
    int32 Add(T&& Item)
    {
        this->push_back(std::move(Item));
        return Num() - 1;
    }
    template <typename... Args>
    int32 Emplace(Args&&... A)
    {
        this->emplace_back(std::forward<Args>(A)...);
        return Num() - 1;
    }
    // Searches linearly and returns the index of the equal item already there. On [5, 7], adding 7
    // gives 1 and adding 9 gives 2.
    int32 AddUnique(const T& Item)
    {
        int32 Found = Find(Item);
        return Found != INDEX_NONE ? Found : Add(Item);
    }
    // Index may run from 0 to Num(), where Num() appends. It is not checked.
    void Insert(const T& Item, int32 Index) { this->insert(this->begin() + Index, Item); }
    int32 Find(const T& Item) const
    {
        for (int32 I = 0; I < Num(); ++I)
            if ((*this)[I] == Item) return I;
        return INDEX_NONE;
    }
    bool Contains(const T& Item) const { return Find(Item) != INDEX_NONE; }
    // Removes all equal items, keeps the order of the rest and returns how many went: removing 1
    // from [1, 2, 1, 3] leaves [2, 3] and returns 2. Item must not refer to an element of this
    // array, since shifting overwrites elements while Item is still being compared.
    int32 Remove(const T& Item)
    {
        auto Old = this->size();
        this->erase(std::remove(this->begin(), this->end(), Item), this->end());
        return static_cast<int32>(Old - this->size());
    }
    void RemoveAt(int32 Index) { this->erase(this->begin() + Index); }
    // The array must not be empty; the same holds for Last and Top.
    T Pop()
    {
        T Item = std::move(this->back());
        this->pop_back();
        return Item;
    }
    T& Last() { return this->back(); }
    const T& Last() const { return this->back(); }
    T& Top() { return this->back(); }
    void Empty() { this->clear(); }
    // Growing adds value-initialised items, zero for numbers; shrinking drops the tail. N must not
    // be negative, as the cast would turn it into a huge size.
    void SetNum(int32 N) { this->resize(static_cast<size_t>(N)); }
    T* GetData() { return this->data(); }
    const T* GetData() const { return this->data(); }
};

// A sorted map: iteration follows key order, not the order of adding, and K needs a < operator.
// Pointers from Find stay good until that entry is removed.
template <typename K, typename V>
class TMap : public std::map<K, V>
{
    using Base = std::map<K, V>;

public:
    using Base::Base;
    int32 Num() const { return static_cast<int32>(this->size()); }
    // An existing key has its value replaced, and the reference leads to the stored value.
    V& Add(const K& Key, const V& Value) { return this->insert_or_assign(Key, Value).first->second; }
    V* Find(const K& Key)
    {
        auto It = this->find(Key);
        return It == this->end() ? nullptr : &It->second;
    }
    const V* Find(const K& Key) const
    {
        auto It = this->find(Key);
        return It == this->end() ? nullptr : &It->second;
    }
    bool Contains(const K& Key) const { return this->find(Key) != this->end(); }
    int32 Remove(const K& Key) { return static_cast<int32>(this->erase(Key)); }
    void Empty() { this->clear(); }
};

template <typename T>
using TSharedPtr = std::shared_ptr<T>;
// The same type as TSharedPtr, so nothing here keeps a TSharedRef from being null.
template <typename T>
using TSharedRef = std::shared_ptr<T>;
template <typename T>
using TWeakPtr = std::weak_ptr<T>;
template <typename T>
using TUniquePtr = std::unique_ptr<T>;

template <typename T, typename... Args>
TSharedPtr<T> MakeShared(Args&&... A)
{
    return std::make_shared<T>(std::forward<Args>(A)...);
}
