#pragma once
// Password hashes and session identifiers, all through libsodium: Argon2id for passwords,
// the system's random source for identifiers, and a keyless digest so identifiers are never
// stored as they travel.

#include <cstddef>
#include <string>
#include <string_view>

namespace MbServer::Secrets {

// Throws std::runtime_error when libsodium cannot start (no usable random source).
void Init();

// Argon2id for interactive logins on modest hardware: 19 MiB, two passes, one lane.
inline constexpr unsigned long long kHashPasses = 2;
inline constexpr std::size_t kHashMemory = 19u * 1024u * 1024u;

// An Argon2id hash in libsodium's text form, which carries its own limits, so hashes made with
// other limits still verify; fast uses the minimum limits (tests only).
std::string HashPassword(std::string_view password, bool fast);
// The same with limits of the caller's choosing.
std::string HashPassword(std::string_view password, unsigned long long passes, std::size_t memory);
bool VerifyPassword(const std::string& hash, std::string_view password);
// Each hash or verification holds its whole memory (19 MiB) while it runs. With a limit, at most
// that many run at once in the process and the others wait their turn, which bounds the memory
// a burst of logins takes; 0 (the default) sets no limit.
void SetConcurrentHashLimit(int limit);
// The most hashes and verifications seen running at once since the limit was last set.
int PeakConcurrentHashes();
// Whether a stored hash was made with other limits than HashPassword uses now (it is then made
// again at the next login that proves the password).
bool NeedsRehash(const std::string& hash, bool fast);

// 128 random bits as 32 lower-case hex digits.
std::string NewToken();
// The user number handed to the game with a session: derived from the session identifier
// one way, so the server stores neither and a user number alone cannot rebuild the session.
std::string UserNoOf(std::string_view uuid);
// The token a teacher's forms carry: derived from the session identifier one way, so it
// reveals nothing of the cookie and needs no storage of its own.
std::string FormTokenOf(std::string_view session);
// The 32-byte digest under which a token is stored.
std::string TokenDigest(std::string_view token);

} // namespace MbServer::Secrets
