/*
 * Implements a tagged value type and the hashtable built from it, which can nest in each other.
 * Values are written through ObjectAccess, which resets an object before giving it a new type, and
 * the toObject overloads wrap plain C++ values. The hashtable keeps its entries in insertion order
 * in mEntries, while mIndex maps each ordered key to its position there. Keys that cannot be
 * ordered live in mEntries alone, so lookups never find them. Any change to positions must be made
 * in both structures.
 */
#include "ExitGames/Common/Object.h"

#include "TarnPhoton/ClientProbe.h"

#include <charconv>
#include <cmath>

namespace ExitGames::Common
{
// The nested table is cloned, tables inside it included, so two objects never share one.
Object::Object(const Object& other)
	: mType(other.mType), mDimensions(other.mDimensions), mSize(other.mSize), mInteger(other.mInteger),
	  mReal(other.mReal), mString(other.mString), mBytes(other.mBytes),
	  mTable(other.mTable ? std::make_unique<Hashtable>(*other.mTable) : nullptr)
{
}

Object::Object(Object&& other) noexcept = default;

Object& Object::operator=(const Object& other)
{
	if(this != &other)
	{
		// The copy is finished before the old content goes. This matters when other sits inside
		// this object's own table, and it leaves the target unchanged if copying throws.
		Object copy(other);
		*this = std::move(copy);
	}
	return *this;
}

Object& Object::operator=(Object&& other) noexcept = default;

Object::~Object() = default;

namespace
{
const char* typeName(const Object& o)
{
	// A byte array also carries type BYTE, so the dimensions have to be looked at before the type.
	if(o.getDimensions() == 1)
		return "nByte[]";
	switch(o.getType())
	{
	case TypeCode::BYTE: return "nByte";
	case TypeCode::BOOLEAN: return "bool";
	case TypeCode::SHORT: return "short";
	case TypeCode::INTEGER: return "int";
	case TypeCode::LONG: return "int64";
	case TypeCode::FLOAT: return "float";
	case TypeCode::DOUBLE: return "double";
	case TypeCode::STRING: return "JString";
	case TypeCode::HASHTABLE: return "Hashtable";
	default: return "null";
	}
}

std::string realText(double value, bool isFloat)
{
	char buffer[64];
	// Floats are narrowed back before printing to get the shortest text for that type: 0.1f prints
	// as 0.1, not as the longer digits of its double value.
	auto result = isFloat ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
						  : std::to_chars(buffer, buffer + sizeof buffer, value);
	return std::string(buffer, result.ptr);
}

void render(const Object& o, bool withTypes, std::string& out)
{
	if(o.getDimensions() == 1)
	{
		out += '[';
		const auto& bytes = ObjectAccess::bytes(o);
		for(std::size_t i = 0; i < bytes.size(); ++i)
		{
			if(i)
				out += ", ";
			out += std::to_string(bytes[i]);
		}
		out += ']';
	}
	else
	{
		switch(o.getType())
		{
		case TypeCode::BYTE:
		case TypeCode::SHORT:
		case TypeCode::INTEGER:
		case TypeCode::LONG: out += std::to_string(ObjectAccess::integer(o)); break;
		case TypeCode::BOOLEAN: out += ObjectAccess::integer(o) ? "true" : "false"; break;
		case TypeCode::FLOAT: out += realText(ObjectAccess::real(o), true); break;
		case TypeCode::DOUBLE: out += realText(ObjectAccess::real(o), false); break;
		case TypeCode::STRING:
			out += '"';
			out += ObjectAccess::string(o).str();
			out += '"';
			break;
		// Returns early because the table's own toString already adds its type suffix.
		case TypeCode::HASHTABLE: out += ObjectAccess::table(o)->toString(withTypes).str(); return;
		default: out += "null"; break;
		}
	}
	if(withTypes)
	{
		out += '(';
		out += typeName(o);
		out += ')';
	}
}
} // namespace

JString Object::toString(bool withTypes) const
{
	std::string out;
	render(*this, withTypes, out);
	return JString(std::move(out));
}

// Types must match exactly, so an int 1 and an int64 1 differ. A NaN is unequal even to itself.
bool operator==(const Object& a, const Object& b)
{
	if(a.mType != b.mType || a.mDimensions != b.mDimensions)
		return false;
	if(a.mDimensions == 1)
		return a.mBytes == b.mBytes;
	switch(a.mType)
	{
	case TypeCode::FLOAT:
	case TypeCode::DOUBLE: return a.mReal == b.mReal;
	case TypeCode::STRING: return a.mString == b.mString;
	case TypeCode::HASHTABLE: return *a.mTable == *b.mTable;
	case TypeCode::EG_NULL: return true;
	default: return a.mInteger == b.mInteger;
	}
}

void ObjectAccess::setNull(Object& o)
{
	o = Object();
}

// Booleans and all integer widths share mInteger. The value is stored as given, with no range
// check against the type.
void ObjectAccess::setInteger(Object& o, nByte type, std::int64_t value)
{
	setNull(o);
	o.mType = type;
	o.mInteger = value;
}

void ObjectAccess::setReal(Object& o, nByte type, double value)
{
	setNull(o);
	o.mType = type;
	o.mReal = value;
}

void ObjectAccess::setString(Object& o, JString value)
{
	setNull(o);
	o.mType = TypeCode::STRING;
	o.mString = std::move(value);
}

// The table is taken by value, so it is already separate from o when setNull destroys the old
// content.
void ObjectAccess::setTable(Object& o, Hashtable value)
{
	setNull(o);
	o.mType = TypeCode::HASHTABLE;
	o.mTable = std::make_unique<Hashtable>(std::move(value));
}

Hashtable ObjectAccess::takeTable(Object& o)
{
	// The content must be moved out before setNull destroys the table. An object without a table
	// yields an empty one and still ends up null.
	Hashtable table = o.mTable ? std::move(*o.mTable) : Hashtable();
	setNull(o);
	return table;
}

// The data must not point into o's own bytes, because setNull drops them before the copy is made.
void ObjectAccess::setBytes(Object& o, const nByte* data, std::size_t size)
{
	setNull(o);
	o.mType = TypeCode::BYTE;
	o.mDimensions = 1;
	// The size has to fit in a short. Of 40000 bytes, the first 32767 are kept.
	if(size > 32767)
		size = 32767;
	o.mSize = static_cast<short>(size);
	if(data && size)
		o.mBytes.assign(data, data + size);
}

Object toObject(const Object& value)
{
	return value;
}

Object toObject(bool value)
{
	return ValueObject<bool>(value);
}

Object toObject(nByte value)
{
	return ValueObject<nByte>(value);
}

Object toObject(short value)
{
	return ValueObject<short>(value);
}

Object toObject(int value)
{
	return ValueObject<int>(value);
}

// Without its own overload, a long argument would be ambiguous among the other arithmetic ones.
Object toObject(long value)
{
	return ValueObject<long>(value);
}

Object toObject(long long value)
{
	return ValueObject<long long>(value);
}

Object toObject(float value)
{
	return ValueObject<float>(value);
}

Object toObject(double value)
{
	return ValueObject<double>(value);
}

Object toObject(const JString& value)
{
	return ValueObject<JString>(value);
}

// A character pointer would otherwise convert to bool and lose the text.
Object toObject(const char* utf8)
{
	return ValueObject<JString>(JString(utf8));
}

Object toObject(const wchar_t* wide)
{
	return ValueObject<JString>(JString(wide));
}

Object toObject(const std::string& utf8)
{
	return ValueObject<JString>(JString(utf8));
}

Object toObject(const Hashtable& value)
{
	// One copy of the table: a ValueObject would hold one more and copy both again.
	Object o;
	ObjectAccess::setTable(o, value);
	return o;
}

// Keys already present get the new value and keep their place; new ones are appended in the order
// of other.
void Hashtable::put(const Hashtable& other)
{
	for(const Entry& entry : other.mEntries)
		putObject(entry.first, entry.second);
}

namespace
{
// Counted once per call of KeyOrder, so the comparisons nested inside a table key add nothing.
thread_local std::uint64_t tKeyComparisons = 0;

template <typename T>
int threeWay(const T& a, const T& b)
{
	// Uses only the less-than operator, so a NaN would tie with every number. This is why
	// indexable has to keep NaN out of the index.
	return a < b ? -1 : b < a ? 1 : 0;
}
} // namespace

namespace detail
{
struct KeyOrderAccess
{
	// Orders by type, then dimensions, then value, so the value fields are only compared between
	// objects that use the same one.
	static int compare(const Object& a, const Object& b)
	{
		if(a.mType != b.mType)
			return threeWay(a.mType, b.mType);
		if(a.mDimensions != b.mDimensions)
			return threeWay(a.mDimensions, b.mDimensions);
		if(a.mDimensions == 1)
			return threeWay(a.mBytes, b.mBytes);
		switch(a.mType)
		{
		case TypeCode::FLOAT:
		case TypeCode::DOUBLE: return threeWay(a.mReal, b.mReal);
		case TypeCode::STRING:
		{
			const int c = a.mString.str().compare(b.mString.str());
			return c < 0 ? -1 : c > 0 ? 1 : 0;
		}
		case TypeCode::HASHTABLE: return compareTables(*a.mTable, *b.mTable);
		case TypeCode::EG_NULL: return 0;
		default: return threeWay(a.mInteger, b.mInteger);
		}
	}

	// Both tables are fully indexed: walking the indexes visits the keys in order.
	static int compareTables(const Hashtable& a, const Hashtable& b)
	{
		// Equal sizes let the loop below advance both iterators while testing only one. A table of
		// two entries sorts before one of three, whatever the keys.
		if(a.mEntries.size() != b.mEntries.size())
			return threeWay(a.mEntries.size(), b.mEntries.size());
		auto ia = a.mIndex.begin();
		auto ib = b.mIndex.begin();
		for(; ia != a.mIndex.end(); ++ia, ++ib)
		{
			if(const int c = compare(ia->first, ib->first))
				return c;
			if(const int c = compare(a.mEntries[ia->second].second, b.mEntries[ib->second].second))
				return c;
		}
		return 0;
	}

	// Tells whether a key has a consistent place in the order, which fails once a NaN appears at
	// any depth.
	static bool indexable(const Object& o)
	{
		if(o.mDimensions == 1)
			return true;
		switch(o.mType)
		{
		case TypeCode::FLOAT:
		case TypeCode::DOUBLE: return !std::isnan(o.mReal);
		case TypeCode::HASHTABLE:
		{
			const Hashtable& t = *o.mTable;
			// A shortfall in the index means some key was refused by this same test, so only the
			// values still need checking. A table {1=NaN} passes here and fails in the loop.
			if(t.mIndex.size() != t.mEntries.size())
				return false;
			for(const auto& entry : t.mEntries)
				if(!indexable(entry.second))
					return false;
			return true;
		}
		default: return true;
		}
	}
};

bool KeyOrder::operator()(const Object& a, const Object& b) const
{
	++tKeyComparisons;
	return KeyOrderAccess::compare(a, b) < 0;
}
} // namespace detail

void Hashtable::putObject(const Object& key, const Object& value)
{
	// Both copies exist before the table changes, so the arguments may refer to entries of this
	// same table.
	putObject(Object(key), Object(value));
}

void Hashtable::putObject(Object&& key, Object&& value)
{
	if(!detail::KeyOrderAccess::indexable(key))
	{
		// Never equal to any key, itself included: a new entry each time, never found.
		mEntries.emplace_back(std::move(key), std::move(value));
		return;
	}
	// One walk of the index finds the key or the place for it.
	auto place = mIndex.lower_bound(key);
	// The place found is the first key not less than the new one. If the new key is not less than
	// it either, the two are equal, and only the value is replaced.
	if(place != mIndex.end() && !mIndex.key_comp()(key, place->first))
	{
		mEntries[place->second].second = std::move(value);
		return;
	}
	// The index copies the key before the next line moves it away. The current size is the
	// position the new entry will take: with three entries stored, it gets 3.
	mIndex.emplace_hint(place, key, mEntries.size());
	mEntries.emplace_back(std::move(key), std::move(value));
}

const Object* Hashtable::getValueObject(const Object& key) const
{
	// A NaN ties with any number of its type, so searching with it could return an unrelated
	// entry.
	if(!detail::KeyOrderAccess::indexable(key))
		return nullptr;
	auto found = mIndex.find(key);
	// The pointer leads into mEntries, so it should not be kept across a later put or removal.
	return found == mIndex.end() ? nullptr : &mEntries[found->second].second;
}

bool Hashtable::removeObject(const Object& key)
{
	if(!detail::KeyOrderAccess::indexable(key))
		return false;
	auto found = mIndex.find(key);
	if(found == mIndex.end())
		return false;
	const std::size_t position = found->second;
	mIndex.erase(found);
	mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(position));
	// Entries behind the gap move down by one, and their index positions must follow: removing
	// position 1 of four turns 2 and 3 into 1 and 2. Key order is unaffected, but the cost grows
	// with the table.
	for(auto& [k, p] : mIndex)
		if(p > position)
			--p;
	return true;
}

// Keys come in insertion order, including those that lookups cannot find.
JVector<Object> Hashtable::getKeys() const
{
	JVector<Object> keys;
	for(const Entry& entry : mEntries)
		keys.addElement(entry.first);
	return keys;
}

JString Hashtable::toString(bool withTypes) const
{
	std::string out = "{";
	bool first = true;
	for(const Entry& entry : mEntries)
	{
		if(!first)
			out += ", ";
		first = false;
		out += entry.first.toString(withTypes).str();
		out += '=';
		out += entry.second.toString(withTypes).str();
	}
	out += '}';
	if(withTypes)
		out += "(Hashtable)";
	return JString(std::move(out));
}

// Insertion order does not matter. Indexed keys are unique, so equal sizes plus a match for each
// entry of a are enough. A table holding an unindexed key is unequal even to itself.
bool operator==(const Hashtable& a, const Hashtable& b)
{
	if(a.mEntries.size() != b.mEntries.size())
		return false;
	for(const Hashtable::Entry& entry : a.mEntries)
	{
		const Object* other = b.getValueObject(entry.first);
		if(!other || *other != entry.second)
			return false;
	}
	return true;
}
} // namespace ExitGames::Common

std::uint64_t TarnPhoton::ValueProbe::keyComparisonsOnThisThread()
{
	// A running total that nothing here resets, so measure an operation by the difference between
	// two readings on the same thread.
	return ExitGames::Common::tKeyComparisons;
}
