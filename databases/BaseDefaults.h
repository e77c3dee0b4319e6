#pragma once
#include <QString>

// Password proposed for a new entry. It is configuration, not code: the value
// of $EVT_DEFAULT_DB_PASSWORD when that variable is set, else the key
// "NewDatabase/Password" of "databases.ini" beside the executable (the shipped
// file holds the database server's default administrator password), else "".
QString DefaultDatabasePassword();
