#include "config/tuning.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cw {
namespace {

const char kFile[] = "../input/config.json";

// Every key's rules in one table: the value as the file gives it, and the
// message, or "" when the value can be used.
TEST(Tuning, EveryKeysRules) {
  struct Case {
    const char* key;
    ConfigValue RunConfig::*member;
    nlohmann::json value;
    std::string message;
  };
  const std::string f = std::string(kFile) + ": ";
  const Case cases[] = {
      {"gamma", &RunConfig::gamma, 2, ""},
      {"gamma", &RunConfig::gamma, 1e308, ""},
      {"gamma", &RunConfig::gamma, 0,
       f + "\"gamma\" must be a finite number greater than 0, found 0"},
      {"gamma", &RunConfig::gamma, -1.5,
       f + "\"gamma\" must be a finite number greater than 0, found -1.5"},
      {"gamma", &RunConfig::gamma, "2", f + "\"gamma\" must be a number, found \"2\""},
      {"gamma", &RunConfig::gamma, nullptr, f + "\"gamma\" must be a number, found null"},
      {"num_morpho_iter", &RunConfig::num_morpho_iter, 3, ""},
      {"num_morpho_iter", &RunConfig::num_morpho_iter, -3, ""},
      {"num_morpho_iter", &RunConfig::num_morpho_iter, 2.0,
       f + "\"num_morpho_iter\" must be a whole number written without a fraction or exponent, "
           "found 2.0"},
      {"num_morpho_iter", &RunConfig::num_morpho_iter, "2",
       f + "\"num_morpho_iter\" must be a whole number written without a fraction or exponent, "
           "found \"2\""},
      {"s_thresh", &RunConfig::s_thresh, -1e308, ""},
      {"s_thresh", &RunConfig::s_thresh, "10", f + "\"s_thresh\" must be a number, found \"10\""},
      {"dif_white_line", &RunConfig::dif_white_line, 0.2, ""},
      {"dif_white_line", &RunConfig::dif_white_line, nlohmann::json::array(),
       f + "\"dif_white_line\" must be a number, found []"},
      {"standard_white_width", &RunConfig::standard_white_width, 0.5, ""},
      {"standard_white_width", &RunConfig::standard_white_width, false,
       f + "\"standard_white_width\" must be a number, found false"},
      {"width_ratio", &RunConfig::width_ratio, 0.99, ""},
      {"width_ratio", &RunConfig::width_ratio, -5, ""},
      {"width_ratio", &RunConfig::width_ratio, 1, f + "\"width_ratio\" must be below 1, found 1"},
      {"width_ratio", &RunConfig::width_ratio, 1e308,
       f + "\"width_ratio\" must be below 1, found 1e+308"},
      {"width_ratio", &RunConfig::width_ratio, "0.7",
       f + "\"width_ratio\" must be a number, found \"0.7\""},
      {"standard_white", &RunConfig::standard_white, 0.5, ""},
      {"standard_white", &RunConfig::standard_white, "half",
       f + "\"standard_white\" must be a number, found \"half\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
    RunConfig config = RunConfig::FromValues(1.0, 1, 80.0, 0.2, 0.5, 0.7, 0.5);
    config.*c.member = ConfigValue(c.key, kFile, c.value);
    const Tuning t = ResolveTuning(config);
    const std::string messages[] = {
        t.gamma.message(),          t.num_morpho_iter.message(),      t.s_thresh.message(),
        t.dif_white_line.message(), t.standard_white_width.message(), t.width_ratio.message(),
        t.standard_white.message()};
    // Only the key changed can be unusable.
    int unusable = 0;
    for (const std::string& m : messages) {
      if (m.empty()) continue;
      ++unusable;
      EXPECT_EQ(m, c.message);
    }
    EXPECT_EQ(unusable, c.message.empty() ? 0 : 1);
  }
}

TEST(Tuning, GetGivesTheValueOrThrowsTheMessage) {
  const Tuning t = ResolveTuning(RunConfig::FromValues(2, 3, 80, 0.2, 0.5, 0.7, 0.25));
  const double got[] = {t.gamma.Get(),
                        static_cast<double>(t.num_morpho_iter.Get()),
                        t.s_thresh.Get(),
                        t.dif_white_line.Get(),
                        t.standard_white_width.Get(),
                        t.width_ratio.Get(),
                        t.standard_white.Get()};
  const double expected[] = {2, 3, 80, 0.2, 0.5, 0.7, 0.25};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], expected[i]) << i;

  const Tuned<double> bad = Tuned<double>::Unusable("why");
  EXPECT_FALSE(bad.usable());
  try {
    (void)bad.Get();
    ADD_FAILURE() << "no RunError";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "why");
  }
}

// The check before the report is emptied names the value a photograph's
// measurement would stop at first: with several bad values, the one its
// use comes to first (conditioning asks for s_thresh before
// num_morpho_iter, the stripe width for width_ratio before
// standard_white_width).
TEST(Tuning, RequireUsableNamesTheValueTheMeasurementReachesFirst) {
  std::map<std::string, ConfigValue RunConfig::*> members;
  for (const RunConfigKey& k : kRunConfigKeys) members[k.key] = k.member;
  struct Case {
    std::vector<std::pair<std::string, nlohmann::json>> bad;
    std::string message;  // "" when every value can be used
  };
  const std::string f = std::string(kFile) + ": ";
  const Case cases[] = {
      {{}, ""},
      {{{"standard_white", "x"}}, f + "\"standard_white\" must be a number, found \"x\""},
      {{{"standard_white", "x"}, {"gamma", 0}},
       f + "\"gamma\" must be a finite number greater than 0, found 0"},
      {{{"num_morpho_iter", 6.5}, {"s_thresh", "80"}},
       f + "\"s_thresh\" must be a number, found \"80\""},
      {{{"dif_white_line", "x"}, {"num_morpho_iter", 6.5}},
       f + "\"num_morpho_iter\" must be a whole number written without a fraction or "
           "exponent, found 6.5"},
      {{{"standard_white_width", "x"}, {"width_ratio", 1}},
       f + "\"width_ratio\" must be below 1, found 1"},
      {{{"standard_white", "y"}, {"standard_white_width", "x"}},
       f + "\"standard_white_width\" must be a number, found \"x\""},
  };
  for (const Case& c : cases) {
    RunConfig config = RunConfig::FromValues(1.0, 1, 80.0, 0.2, 0.5, 0.7, 0.5);
    for (const auto& [key, value] : c.bad) config.*members.at(key) = ConfigValue(key, kFile, value);
    std::string got;
    try {
      RequireUsableTuning(ResolveTuning(config));
    } catch (const RunError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.message);
  }
}

}  // namespace
}  // namespace cw
