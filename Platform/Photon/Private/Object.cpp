#include "ExitGames/Common/Object.h"

#include <charconv>

namespace ExitGames::Common
{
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

void ObjectAccess::setTable(Object& o, Hashtable value)
{
	setNull(o);
	o.mType = TypeCode::HASHTABLE;
	o.mTable = std::make_unique<Hashtable>(std::move(value));
}

void ObjectAccess::setBytes(Object& o, const nByte* data, std::size_t size)
{
	setNull(o);
	o.mType = TypeCode::BYTE;
	o.mDimensions = 1;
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

void Hashtable::put(const Hashtable& other)
{
	for(const Entry& entry : other.mEntries)
		putObject(entry.first, entry.second);
}

void Hashtable::putObject(const Object& key, const Object& value)
{
	for(Entry& entry : mEntries)
		if(entry.first == key)
		{
			entry.second = value;
			return;
		}
	mEntries.emplace_back(key, value);
}

const Object* Hashtable::getValueObject(const Object& key) const
{
	for(const Entry& entry : mEntries)
		if(entry.first == key)
			return &entry.second;
	return nullptr;
}

bool Hashtable::removeObject(const Object& key)
{
	for(auto it = mEntries.begin(); it != mEntries.end(); ++it)
		if(it->first == key)
		{
			mEntries.erase(it);
			return true;
		}
	return false;
}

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
