// crosswalk-doubt-study: which lines the doubt marks catch, how photographs
// should be taken, and starting values by photo size, all measured on
// generated photographs with known truth. Nothing is written but the figures
// on standard output; the same options always give the same figures.
//
//   crosswalk-doubt-study [--part doubt|street|advice|values|fit|all] [--threads T] [--csv FILE]
//
//   doubt   the doubt figures on the held-out scenes (seed 3), from above and
//           street views (eye level and driver's eye)
//   street  the street views' figures alone
//   advice  the photo-taking table (seed 4: tilt, framing, size and
//           perspective swept one at a time)
//   values  starting values by photo size
//   --photos DIR --templates DIR: instead, each photograph's line and
//           doubts (num_morpho_iter by its size, the other values as in the
//           sample; templates larger than a photograph are left out for it)
//   fit     the cross-check's wear limit and the causes that mark a line on
//           their own, chosen on the fitting scenes (seed 1), and their
//           figures there and on the checking scenes (seed 2)
// Every scene is read twice: by the report's measurement and by the second
// reading, which the cross-check holds against it.
#include "doubt_study/study.h"

#include "report/report.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: crosswalk-doubt-study [--part doubt|street|advice|values|fit|all] [--threads T] "
      "[--csv FILE]\n"
      "       crosswalk-doubt-study --photos DIR --templates DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string part = "all";
  int threads = 4;
  std::string photos, templates;
  std::string csv;  // every scene's figures (with fit: FILE and FILE.check)
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "--part")
      part = argv[++i];
    else if (i + 1 < argc && a == "--photos")
      photos = argv[++i];
    else if (i + 1 < argc && a == "--templates")
      templates = argv[++i];
    else if (i + 1 < argc && a == "--csv")
      csv = argv[++i];
    else if (i + 1 < argc && a == "--threads")
      threads = std::max(1, std::atoi(argv[++i]));
    else
      return Usage();
  }
  if (!photos.empty()) {
    // The folders' files are named by appending to the folder's path.
    for (std::string* dir : {&photos, &templates}) {
      if (!dir->empty() && dir->back() != '/') *dir += '/';
    }
    const cw::crosswalk stages;
    const std::vector<cw::NamedImage> all_templates = stages.image_read(templates, true);
    const std::vector<cw::NamedImage> list = stages.image_read(photos, true);
    for (const cw::NamedImage& photo : list) {
      if (photo.image.empty()) {
        std::printf("%s: could not be read\n", photo.name.c_str());
        continue;
      }
      std::vector<cw::NamedImage> fit;
      for (const cw::NamedImage& t : all_templates) {
        if (t.image.cols <= photo.image.cols && t.image.rows <= photo.image.rows) fit.push_back(t);
      }
      if (fit.empty()) {
        std::printf("%s: every template is larger than the photograph\n", photo.name.c_str());
        continue;
      }
      const cw::Tuning tuning = cw::ResolveTuning(cw::RunConfig::FromValues(
          1.0, cw::study::MorphForSize(photo.image.size()), 80, 0.5, 0.2, 0.7, 0.2));
      const cw::PipelineContext context =
          cw::MakePipelineContext(tuning, fit, cw::methods[cw::kRunMethod].code, true);
      cw::PhotoTrace trace;
      const cw::PhotoOutcome out = cw::MeasureInBatch(photo, context, &trace);
      const cw::second::SecondReading second = cw::second::ReadSecond(photo.image);
      std::printf("%s %dx%d: %s; second reading: %s\n", photo.name.c_str(), photo.image.cols,
                  photo.image.rows,
                  out.result.has_error ? "ERROR" : cw::study::ResultText(out.result).c_str(),
                  second.ok() ? (std::to_string(second.count) + " stripes, " +
                                 std::to_string(second.wear_rate) + " %")
                                    .c_str()
                              : cw::second::ReasonEn(second.reason));
      for (const cw::doubt::Doubt& d : cw::doubt::DoubtsOf(trace, out.result, &second)) {
        std::printf("  %s (%s): %s%s%s\n", cw::doubt::CodeName(d.code),
                    d.marks ? "doubt" : "explains", d.reason_en.c_str(),
                    d.hint_en.empty() ? "" : " -> ", d.hint_en.c_str());
      }
    }
    return 0;
  }
  if (part != "doubt" && part != "street" && part != "advice" && part != "values" &&
      part != "fit" && part != "all")
    return Usage();

  cw::study::Plan held_out = cw::study::HeldOutPlan();
  held_out.threads = threads;
  if (part == "fit") {
    cw::study::Plan fit = cw::study::FitPlan();
    fit.threads = threads;
    const auto above = cw::study::RunPlan(fit);
    cw::study::Plan street_fit = cw::study::StreetFitPlan();
    street_fit.threads = threads;
    const auto street = cw::study::RunPlan(street_fit);
    // One set of limits for both kinds of view.
    std::vector<cw::study::Row> rows = above;
    rows.insert(rows.end(), street.begin(), street.end());
    const cw::doubt::DoubtLimits limits = cw::study::FitMarks(rows, cw::doubt::DoubtLimits{});
    std::printf("chosen on the fitting scenes (seed %llu, from above and street views):\n%s\n",
                static_cast<unsigned long long>(fit.seed), cw::study::MarksText(limits).c_str());
    std::printf("on the fitting scenes from above:\n%s\n",
                cw::study::DoubtTable(above, limits).c_str());
    std::printf("on the fitting street views:\n%s\n",
                cw::study::DoubtTable(street, limits).c_str());
    if (!csv.empty()) {
      std::ofstream(csv) << cw::study::RowsCsv(rows);
    }
    std::fflush(stdout);
    cw::study::Plan check = cw::study::CheckPlan();
    check.threads = threads;
    const auto held = cw::study::RunPlan(check);
    if (!csv.empty()) std::ofstream(csv + ".check") << cw::study::RowsCsv(held);
    std::printf("on the checking scenes (seed %llu):\n%s",
                static_cast<unsigned long long>(check.seed),
                cw::study::DoubtTable(held, limits).c_str());
    return 0;
  }
  if (part == "doubt" || part == "all") {
    const auto above = cw::study::RunPlan(held_out);
    std::printf("%s", cw::study::DoubtTable(above, {}).c_str());
    std::fflush(stdout);
    cw::study::Plan street = cw::study::StreetHeldOutPlan();
    street.threads = threads;
    const auto views = cw::study::RunPlan(street);
    std::printf("\nstreet views (%d x %d):\n%s", street.size.width, street.size.height,
                cw::study::DoubtTable(views, {}).c_str());
    if (!csv.empty()) {
      std::vector<cw::study::Row> rows = above;
      rows.insert(rows.end(), views.begin(), views.end());
      std::ofstream(csv) << cw::study::RowsCsv(rows);
    }
    if (part == "all") std::printf("\n");
  }
  if (part == "street") {
    cw::study::Plan street = cw::study::StreetHeldOutPlan();
    street.threads = threads;
    std::printf("%s", cw::study::DoubtTable(cw::study::RunPlan(street), {}).c_str());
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
