// A small program whose machine code and debug information the crash reporter's tests read: plain
// and virtual functions, templates, floating point, switches, strings and recursion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testee {

// The virtual destructor is needed because main destroys Circle and Rect through
// unique_ptr<Shape>; without it that deletion would be undefined.
struct Shape {
    virtual ~Shape() = default;
    virtual double area() const = 0;
    // Circle overrides this and Rect does not, so a Rect answers "shape" and adds 5 to main's
    // total where a Circle adds 6.
    virtual const char *name() const { return "shape"; }
};

struct Circle : Shape {
    explicit Circle(double r) : radius(r) {}
    double area() const override { return 3.14159265358979 * radius * radius; }
    const char *name() const override { return "circle"; }
    double radius;
};

struct Rect : Shape {
    Rect(double w, double h) : width(w), height(h) {}
    double area() const override { return width * height; }
    double width, height;
};

// An empty vector gives T's zero value. std::clamp needs low <= high. With argc 1 the ints {1, 5,
// -3, 12} clamped to 0..10 add up to 1 + 5 + 0 + 10 = 16.
template <class T> T clampSum(const std::vector<T> &values, T low, T high)
{
    T sum {};
    for (const T &v : values)
        sum += std::clamp(v, low, high);
    return sum;
}

// Values below 2, negative ones included, come back unchanged. The two calls per level make the
// work grow exponentially, so n must stay small; fibonacci(11) is 89.
long fibonacci(int n)
{
    return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2);
}

int classify(int code)
{
    switch (code) {
    case 0:
        return 10;
    case 1:
        return 23;
    case 2:
        return 37;
    case 3:
        return 41;
    case 4:
        return 59;
    case 5:
        return 61;
    case 6:
        return 73;
    default:
        return -1;
    }
}

// Rotates the sum left by 5 bits and mixes in one byte per step, so byte order matters. Empty data
// returns the seed. For "a" the seed rotates to 0x468ACF02, and XOR with 0x61 gives 0x468ACF63.
unsigned checksum(const unsigned char *data, size_t size)
{
    unsigned sum = 0x12345678u;
    for (size_t i = 0; i < size; ++i)
        sum = (sum << 5 | sum >> 27) ^ data[i];
    return sum;
}

// The separator depends on the text so far, not on the index: {"", "a"} gives "a", while an empty
// word in the middle still leaves two separators.
std::string joinWords(const std::vector<std::string> &words, char separator)
{
    std::string text;
    for (const auto &w : words) {
        if (!text.empty())
            text += separator;
        text += w;
    }
    return text;
}

double mean(const double *values, int count)
{
    double total = 0;
    for (int i = 0; i < count; ++i)
        total += values[i];
    return count ? total / count : 0.0;
}

float scaled(float x, int factor)
{
    return std::sqrt(x * static_cast<float>(factor)) + static_cast<float>(factor % 7);
}

// A zero b takes the product branch, which avoids the division. For a = 1000, b = 2, c = 3 the
// result is 500 + 0 - 3 = 497.
long long divideAll(long long a, long long b, unsigned short c)
{
    return b ? a / b + a % b - static_cast<long long>(c) : a * c;
}

// Returns the number of distinct words, not of all words: "a b a" gives 2. Only blanks separate
// words.
int countWords(const char *text)
{
    std::map<std::string, int> counts;
    std::string word;
    for (const char *p = text;; ++p) {
        if (*p == ' ' || *p == 0) {
            // The terminating zero passes through here too, before the break, or the last word
            // would be lost. The test for an empty word absorbs repeated blanks.
            if (!word.empty())
                ++counts[word];
            word.clear();
            if (*p == 0)
                break;
        } else {
            word += *p;
        }
    }
    return static_cast<int>(counts.size());
}

} // namespace testee

int secondUnit(int x); // testee_unit2.cpp

int main(int argc, char **argv)
{
    using namespace testee;
    std::vector<std::unique_ptr<Shape>> shapes;
    shapes.push_back(std::make_unique<Circle>(argc));
    shapes.push_back(std::make_unique<Rect>(argc, 2.5));
    double total = 0;
    for (const auto &s : shapes)
        total += s->area() + std::strlen(s->name());
    std::vector<int> ints {argc, 5, -3, 12};
    std::vector<double> doubles {1.5, argc * 2.0, -7.25};
    const double values[3] = {total, 2.0, 3.0};
    const std::string words = joinWords({"a", argv[0], "c"}, ' ');
    const long result = fibonacci(argc + 10) + classify(argc) + clampSum(ints, 0, 10) +
                        static_cast<long>(clampSum(doubles, -1.0, 1.0)) +
                        checksum(reinterpret_cast<const unsigned char *>(words.data()), words.size()) +
                        static_cast<long>(mean(values, 3)) + static_cast<long>(scaled(2.0f, argc)) +
                        divideAll(argc * 1000LL, argc + 1, 3) + countWords(words.c_str()) + secondUnit(argc);
    std::printf("%ld\n", result);
    return 0;
}
