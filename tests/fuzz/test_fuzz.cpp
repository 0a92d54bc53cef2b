// Bounded random input for each widget with fixed seeds: thousands of mouse, wheel and key events and public
// calls with extreme arguments, after each of which no call has thrown and no ended mode has left a transient
// object in the OCC context. scripts/soak.sh runs the same drivers for as long as wanted, with any seed.
#include "random_input.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace morvela::fuzz {
namespace {

struct Seeded {
    const char* widget;
    std::uint64_t seed;
    long events;
};

class RandomInput : public ::testing::TestWithParam<Seeded> {};

TEST_P(RandomInput, NoCallThrowsAndNoEndedModeLeavesATransientObject) {
    const Seeded& run = GetParam();
    ActionLog::print_on_crash();
    const std::unique_ptr<Driver> driver = make_driver(QString::fromLatin1(run.widget), run.seed);
    ASSERT_TRUE(driver);
    const std::optional<Failure> failure = driver->run(run.events);
    EXPECT_FALSE(failure.has_value()) << qPrintable(failure->report());
}

// Sized to stay well under a minute per widget under AddressSanitizer on the project's machine.
INSTANTIATE_TEST_SUITE_P(Widgets, RandomInput,
                         ::testing::Values(Seeded{"gyrell", 1, 3000}, Seeded{"gyrell", 2, 3000}, Seeded{"vistora", 1, 2500},
                                           Seeded{"vistora", 2, 2500}, Seeded{"plenart", 1, 2500}, Seeded{"plenart", 2, 2500}),
                         [](const ::testing::TestParamInfo<Seeded>& info) {
                             return std::string(info.param.widget) + "_seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace morvela::fuzz
