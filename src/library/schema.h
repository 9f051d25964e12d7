#pragma once
// The library's schema: numbered migrations, each a list of statements, written once for both
// drivers. The few words that differ (an identity key, a byte column) are filled in per driver;
// no value ever becomes SQL text.

#include <QString>
#include <QStringList>

#include <vector>

namespace Library::Schema {

// migrations()[v - 1] brings a database from version v - 1 to v.
std::vector<QStringList> migrations(bool postgres);

} // namespace Library::Schema
