/*
 * Starts the interface before each report view test and ends it afterwards, and gives the test
 * JSON-built rows, child widget lookup and an English formatter with a default-constructed
 * currency.
 */
#pragma once

// What the report view tests share: the English tables, the light theme and rows built from JSON.

#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_result.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "support/async.h"
#include "support/money_literal.h"
#include "widgets/widget_test_support.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillomar::test {

class ReportsUiTest : public ::testing::Test {
protected:
    void SetUp() override { startInterface(); }
    void TearDown() override { endInterface(); }

    // Malformed JSON throws from parse, so a typing slip fails the test instead of giving an empty
    // row.
    static ReportRow row(const char *json) { return ReportRow(nlohmann::json::parse(json)); }

    template <typename T = QWidget>
    static T *child(QWidget *root, const QString &name)
    {
        // Searches the whole tree below root; nullptr when no descendant has both this name and
        // type T.
        return root->findChild<T *>(name);
    }

    ReportFormatter formatter{ReportCurrency{}, QStringLiteral("en")};
};

} // namespace quillomar::test
