// A libpq connection string as the host may print it: the password, in the
// URI's user part, in a password= parameter or in a key=value string, is
// never shown. Where the string holds one is asked of libpq's own parser
// (PQconninfoParse), so that every form libpq takes (percent-escapes,
// quotes, an escaped key) is covered as libpq reads it. Messages that may
// quote the string (libpq's own parse errors do) go through hideSecrets as
// well.
#pragma once

#include <string>
#include <vector>

namespace standin {

// Empty when libpq takes `uri` as a connection string and its options'
// values (sslmode=bogus is refused) with the environment's PG* settings;
// otherwise why not, in libpq's words, its passwords hidden. Sends nothing
// to any server.
std::string connectionUriProblem(const std::string& uri);

// Whether `uri` carries a password of its own (in the URI's user part, a
// password= parameter or a key=value string), as libpq reads it; one kept
// in libpq's password file is not the string's.
bool connectionUriHasPassword(const std::string& uri);

// One server of a connection string: the options that make a connection
// to it alone, each empty where the string's own value stays.
struct ConnectionTarget {
    std::string host;
    std::string hostaddr;
    std::string port;
};

// The servers `uri` names (its host, hostaddr and port lists, else the
// environment's), in order, for a caller that tries them one by one. A
// string of one server, or lists libpq would fill in itself (an empty
// entry), give one target that changes nothing.
std::vector<ConnectionTarget> connectionTargets(const std::string& uri);

// `uri` with every password replaced by "***", the rest as written:
//   postgresql://zevo:secret@db.site/history -> postgresql://zevo:***@db.site/history
// In a string libpq refuses, every value it cannot read far enough to
// judge is masked as well.
std::string maskedUri(const std::string& uri);

// `text` with every password of `uri` (as written and percent-decoded)
// replaced by "***".
std::string hideSecrets(const std::string& text, const std::string& uri);

}  // namespace standin
