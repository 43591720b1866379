-- Failed sign-ins per login id and per client address, so that the slow-down after repeated
-- failures holds for every server that shares the database.
CREATE TABLE login_failures(
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  failures INTEGER NOT NULL,
  last_failure INTEGER NOT NULL,
  PRIMARY KEY (scope, key));
CREATE INDEX login_failures_age ON login_failures(scope, last_failure);
