#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(AppListModel, SelfUpdatingRowSentencePutsTheInstalledVersionFirst) {
    EXPECT_EQ(AppListModel::selfUpdatingRowSentence("2024.1", " 5.2 "),
              "5.2 \u00B7 Updates itself, latest 2024.1, numbered differently");
    EXPECT_EQ(AppListModel::selfUpdatingRowSentence("{1}", ""),
              "Updates itself, latest {1}, numbered differently");
}

}  // namespace
}  // namespace quellmark
