// crosswalk-doubt-study: which lines the doubt marks catch, how photographs
// should be taken, and starting values by photo size, all measured on
// generated photographs with known truth. Nothing is written but the figures
// on standard output; the same options always give the same figures.
//
//   crosswalk-doubt-study [--part doubt|advice|values|fit|all] [--threads T] [--csv FILE]
//
//   doubt   the doubt figures on the held-out scenes (seed 3)
//   advice  the photo-taking table (seed 4: tilt, framing, size and
//           perspective swept one at a time)
//   values  starting values by photo size
//   fit     the limits chosen on the fitting scenes (seed 1), and their
//           figures there and on the checking scenes (seed 2)
#include "doubt_study/study.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: crosswalk-doubt-study [--part doubt|advice|values|fit|all] [--threads T] "
               "[--csv FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string part = "all";
  int threads = 4;
  std::string csv;  // with fit: every scene's figures, FILE and FILE.check
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "--part")
      part = argv[++i];
    else if (i + 1 < argc && a == "--csv")
      csv = argv[++i];
    else if (i + 1 < argc && a == "--threads")
      threads = std::max(1, std::atoi(argv[++i]));
    else
      return Usage();
  }
  if (part != "doubt" && part != "advice" && part != "values" && part != "fit" && part != "all")
    return Usage();

  cw::study::Plan held_out = cw::study::HeldOutPlan();
  held_out.threads = threads;
  if (part == "fit") {
    cw::study::Plan fit = cw::study::FitPlan();
    fit.threads = threads;
    const auto rows = cw::study::RunPlan(fit);
    const cw::doubt::DoubtLimits limits = cw::study::FitLimits(rows, 0.12);
    std::printf("limits chosen on the fitting scenes (seed %llu):\n%s\n",
                static_cast<unsigned long long>(fit.seed), cw::study::LimitsText(limits).c_str());
    std::printf("on the fitting scenes:\n%s\n", cw::study::DoubtTable(rows, limits).c_str());
    cw::study::Plan check = cw::study::CheckPlan();
    check.threads = threads;
    const auto held = cw::study::RunPlan(check);
    if (!csv.empty()) {
      std::ofstream(csv) << cw::study::RowsCsv(rows);
      std::ofstream(csv + ".check") << cw::study::RowsCsv(held);
    }
    std::printf("on the checking scenes (seed %llu):\n%s",
                static_cast<unsigned long long>(check.seed),
                cw::study::DoubtTable(held, limits).c_str());
    return 0;
  }
  if (part == "doubt" || part == "all") {
    std::printf("%s", cw::study::DoubtTable(cw::study::RunPlan(held_out), {}).c_str());
    if (part == "all") std::printf("\n");
  }
  if (part == "advice" || part == "all") {
    cw::study::Plan advice = cw::study::AdvicePlan();
    advice.threads = threads;
    std::printf("%s", cw::study::AdviceTable(cw::study::RunPlan(advice)).c_str());
  }
  if (part == "values" || part == "all") {
    if (part == "all") std::printf("\n");
    std::printf("%s", cw::study::StartingValues(12, 3, threads).c_str());
  }
  return 0;
}
