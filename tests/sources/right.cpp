// A right answer in C++: tries the multiples of N in order.
#include <fstream>
#include <string>

int main()
{
    std::ifstream in("duodigit.in");
    unsigned long long n = 0;
    if (!(in >> n))
        return 1;
    std::ofstream out("duodigit.out");
    for (unsigned long long p = n; n != 0 && p <= 999999990ULL; p += n) {
        std::string d = std::to_string(p);
        // The index of the first different digit is also the leading run's length; npos means a
        // single run.
        std::size_t lead = d.find_first_not_of(d.front());
        if (lead == std::string::npos)
            continue;
        // The last digit unlike the final one must end the leading run: 3444 has lead 1 and trail
        // 0.
        std::size_t trail = d.find_last_not_of(d.back());
        if (trail + 1 != lead)
            continue;
        out << lead << ' ' << d.front() << ' ' << d.size() - lead << ' ' << d.back();
        return 0;
    }
    out << "-1";
    return 0;
}
