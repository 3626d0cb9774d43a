#include "batch/batch.h"
#include <gtest/gtest.h>
