#pragma once

#include <initializer_list>
#include <vector>

namespace ExitGames::Common
{
template <typename T>
class JVector
{
public:
    JVector() = default;
    JVector(std::initializer_list<T> items) : mItems(items) {}
    JVector(const T* items, unsigned int count) : mItems(items, items + (items ? count : 0)) {}
    explicit JVector(std::vector<T> items) : mItems(std::move(items)) {}

    unsigned int getSize() const { return static_cast<unsigned int>(mItems.size()); }
    bool getIsEmpty() const { return mItems.empty(); }
    const T& operator[](unsigned int index) const { return mItems[index]; }
    T& operator[](unsigned int index) { return mItems[index]; }
    const T& getElementAt(unsigned int index) const { return mItems.at(index); }
    const T* getCArray() const { return mItems.data(); }
    void addElement(const T& item) { mItems.push_back(item); }
    void removeElementAt(unsigned int index)
    {
        if (index < mItems.size()) mItems.erase(mItems.begin() + index);
    }
    void removeAllElements() { mItems.clear(); }
    bool contains(const T& item) const
    {
        for (const T& each : mItems)
            if (each == item) return true;
        return false;
    }

    auto begin() const { return mItems.begin(); }
    auto end() const { return mItems.end(); }
    const std::vector<T>& items() const { return mItems; }
    friend bool operator==(const JVector& a, const JVector& b) { return a.mItems == b.mItems; }

private:
    std::vector<T> mItems;
};
} // namespace ExitGames::Common
