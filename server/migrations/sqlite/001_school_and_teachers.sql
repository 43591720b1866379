-- Schools, students and the guest account, game sessions, progress saves, play time, the
-- children's records, and the teachers with their browser sessions. Databases made before
-- schema versions were kept already hold some or all of these tables, so each is made only
-- when it is missing.
CREATE TABLE IF NOT EXISTS schools(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  closing_start TEXT,
  closing_end TEXT);
CREATE TABLE IF NOT EXISTS students(
  id INTEGER PRIMARY KEY,
  login TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  grade INTEGER NOT NULL,
  number INTEGER NOT NULL,
  school_id INTEGER REFERENCES schools(id),
  is_guest INTEGER NOT NULL DEFAULT 0,
  CHECK (is_guest = 1 OR school_id IS NOT NULL));
CREATE UNIQUE INDEX IF NOT EXISTS students_one_guest ON students(is_guest) WHERE is_guest = 1;
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid_digest BLOB NOT NULL UNIQUE,
  user_digest BLOB NOT NULL UNIQUE,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_last_seen ON sessions(last_seen);
CREATE TABLE IF NOT EXISTS progress(
  id INTEGER PRIMARY KEY,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  grade INTEGER NOT NULL,
  stage INTEGER NOT NULL,
  level INTEGER NOT NULL,
  saved_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS progress_student ON progress(student_id, id);
CREATE TABLE IF NOT EXISTS play_time(
  session_id INTEGER PRIMARY KEY,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  first_at INTEGER NOT NULL,
  last_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS play_time_student ON play_time(student_id);
CREATE TABLE IF NOT EXISTS records(
  student_id INTEGER PRIMARY KEY REFERENCES students(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  body TEXT NOT NULL,
  score INTEGER NOT NULL,
  block0 INTEGER NOT NULL, block1 INTEGER NOT NULL, block2 INTEGER NOT NULL, block3 INTEGER NOT NULL,
  pieces INTEGER NOT NULL,
  saved_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS teachers(
  id INTEGER PRIMARY KEY,
  login TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  school_id INTEGER NOT NULL REFERENCES schools(id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS teacher_sessions(
  id INTEGER PRIMARY KEY,
  token_digest BLOB NOT NULL UNIQUE,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS teacher_sessions_expiry ON teacher_sessions(expires_at);
