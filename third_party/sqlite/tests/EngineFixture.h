#pragma once
// An in-memory (or file) connection of the system's engine for the engine's tests.
#include "third_party/sqlite/sqlite3_additions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sqlitetest {

struct Detail {
    int id { 0 };
    std::string message;
    std::vector<std::string> arguments;
};

class Engine {
public:
    explicit Engine(const std::string& path = ":memory:")
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    }
    ~Engine() { sqlite3_close_v2(m_db); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    sqlite3* db() const { return m_db; }

    // Runs every statement of the text unrestricted; returns the first failure's code.
    int exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

    // Compiles one statement as script text would be, returning the result code.
    int prepareRestricted(const std::string& sql, sqlite3_stmt** statement = nullptr)
    {
        sqlite3_stmt* compiled = nullptr;
        int rc = sqlite3_prepare_restricted(m_db, sql.c_str(), -1, 1, &compiled, nullptr);
        if (statement)
            *statement = compiled;
        else
            sqlite3_finalize(compiled);
        return rc;
    }

    // Compiles and steps one statement to its end; returns the last step's code.
    int run(const std::string& sql, bool restricted = false)
    {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_restricted(m_db, sql.c_str(), -1, restricted, &statement, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) { }
        m_lastDetail = detail();
        sqlite3_finalize(statement);
        return rc;
    }

    Detail detail() const
    {
        Detail result;
        sqlite3_error_details* record = sqlite3_error_detail(m_db);
        if (!record)
            return result;
        result.id = record->detailId;
        if (record->zMessage)
            result.message = record->zMessage;
        for (int i = 0; i < record->nArg; ++i)
            result.arguments.emplace_back(record->azArg[i]);
        sqlite3_error_detail_free(record);
        return result;
    }
    // The detail read just before the last run's statement was finalized.
    const Detail& lastDetail() const { return m_lastDetail; }

    std::string text(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return "<" + std::string(sqlite3_errmsg(m_db)) + ">";
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* m_db { nullptr };
    Detail m_lastDetail;
};

} // namespace sqlitetest
