/*
 * Checks that a release note source made before the repository is configured says so and throws
 * StateError on a local read.
 */
#include "app/data/repository_release_note_source.h"

#include <gtest/gtest.h>

#include "app/core/state_error.h"
#include "app/data/app_repository.h"

namespace qrd {
namespace {

TEST(RepositoryReleaseNoteSource, IsUnconfiguredUntilTheRepositoryExists) {
    ASSERT_FALSE(AppRepository::isConfigured());
    RepositoryReleaseNoteSource source;
    EXPECT_FALSE(source.configured());
    EXPECT_THROW(source.readLocal(), StateError);
}

}  // namespace
}  // namespace qrd
