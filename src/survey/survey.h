// The survey at a glance: one row per photograph in report order
// (survey_row.h), and the files crosswalk-inspect writes beside its
// pictures from those rows: "index.html" (page_writer.h), "survey.csv"
// (csv_writer.h), "survey.geojson" (geojson_writer.h) and the thumbnails
// (thumbnails.h), all written safely by SurveyFiles (survey_files.h).
#pragma once

#include "survey/csv_writer.h"
#include "text/escape.h"
#include "survey/geojson_writer.h"
#include "survey/page_writer.h"
#include "survey/survey_files.h"
#include "survey/survey_row.h"
#include "survey/thumbnails.h"
