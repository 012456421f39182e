// A libpq connection string as the host may print it: the password, in the
// URI's user part, in a password= parameter or in a key=value string, is
// never shown. Messages that may quote the string (libpq's own parse
// errors do) go through hideSecrets as well.
#pragma once

#include <string>
#include <vector>

namespace standin {

// Empty when libpq takes `uri` as a connection string and its options'
// values (sslmode=bogus is refused) with the environment's PG* settings;
// otherwise why not, in libpq's words, its passwords hidden. Sends nothing
// to any server.
std::string connectionUriProblem(const std::string& uri);

// `uri` with every password replaced by "***":
//   postgresql://zevo:secret@db.site/history -> postgresql://zevo:***@db.site/history
std::string maskedUri(const std::string& uri);

// `text` with every password of `uri` (as written and percent-decoded)
// replaced by "***".
std::string hideSecrets(const std::string& text, const std::string& uri);

}  // namespace standin
