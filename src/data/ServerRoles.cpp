/*
 * Maps the program's rights onto PostgreSQL roles of one database and produces the server-side
 * code that manages users through those roles. Every role name is derived from the database name:
 * one users role, one administrator role and one group per right. grantsOf says which table
 * privileges each group holds, and setupStatements turns that into a rerunnable list of role,
 * grant, function and trigger statements, with the brace placeholders of the plpgsql texts filled
 * in. The administrator role owns the functions, so those marked SECURITY DEFINER act with its
 * grants and CREATEROLE while callers hold only EXECUTE. setUp runs that list for a database;
 * adoptUsers, addUser and resetUser call the installed functions, so they need setUp to have run
 * first.
 */
#include "ServerRoles.h"
#include "BackupKeyStore.h"
#include "Schema.h"
#include "ServerSql.h"
#include "SqlRun.h"
#include "UserAccess.h"
#include <libpq-fe.h>

namespace ServerRoles {
namespace {
// The four privilege bits together, for tables a group keeps entirely, such as a staff list.
constexpr unsigned All = Select | Insert | Update | Delete;

// Table and column names are kept as text, so with() and grantTable compare grants by their
// spelling.
QString name(Schema::Ident table) { return QString(table); }

// What the windows of each family read: their lists, and the staff names their editors offer.
QList<TableGrant> letterReads()
{
    using namespace Schema;
    // Every entry is a table-wide SELECT except the last, whose column list becomes a column-level
    // GRANT in setupStatements; the secret column (secretkey, read by korvel_sign_key) is left out
    // of it.
    return {{name(R_Item.table), Select},
            {name(R_Corp.table), Select},
            {name(R_RefList.table), Select},
            {name(E_Transactor.table), Select},
            {name(E_Auditing.table), Select},
            {name(E_XMJL.table), Select},
            // The public half of the signing keys checks letters; the private half is the functions'.
            {name(R_SignKey.table),
             Select,
             {name(R_SignKey.ID), name(R_SignKey.KeyId), name(R_SignKey.PublicKey), name(R_SignKey.Created),
              name(R_SignKey.InUse)}}};
}

// The reads every bid right starts from. E_Transactor is among the letter reads too, and each
// right's group gets its own grant on it.
QList<TableGrant> bidReads()
{
    using namespace Schema;
    return {{name(B_Item.table), Select}, {name(B_BidList.table), Select}, {name(E_Transactor.table), Select},
            {name(E_ZGHS.table), Select}, {name(E_SWB.table), Select},     {name(E_JSB.table), Select}};
}

// Adds bits to the grant on table, or a grant of its own.
QList<TableGrant> with(QList<TableGrant> grants, const QList<TableGrant> &more)
{
    // A grant merges only with one on the same table with the same column list, so a
    // column-limited SELECT and a table-wide grant on one table stay two entries. Example:
    // LetterModify starts from letterReads, whose R_RefList entry is SELECT, and adds INSERT,
    // UPDATE and DELETE, giving one R_RefList grant with all four bits; a table not yet listed is
    // appended at the end.
    for (const TableGrant &m : more) {
        auto it = std::find_if(grants.begin(), grants.end(),
                               [&](const TableGrant &g) { return g.table == m.table && g.columns == m.columns; });
        if (it == grants.end())
            grants << m;
        else
            it->privileges |= m.privileges;
    }
    // grants was taken by value, so the list the caller passed in is left as it was.
    return grants;
}

// The identity sequence of table, when it has one (the server's default name for it).
QString sequenceOf(const QString &table)
{
    // Finds the table by its exact spelling. The server folds the unquoted table and column names
    // to lower case when it names the sequence, so "R_SignKey" with an identity key column named
    // ID gives "r_signkey_id_seq".
    for (const Schema::Table &t : Schema::tables()) {
        if (QString(t.name) != table)
            continue;
        const int k = t.key();
        if (k >= 0 && t.columns[k].kind == Schema::Kind::Identity)
            return QStringLiteral("%1_%2_seq").arg(table.toLower(), QString(t.columns[k].name).toLower());
    }
    // Empty for an unknown table, a table with no key (key() below zero), or a key that is not an
    // identity column.
    return {};
}

// Builds the text[] literal for {GROUPS}. korvel_sync reads groups[i] as the group of right number
// i for i from 1 to {COUNT}, so the items must come in the order of Rights::all(), starting at
// right 1.
QString arrayLiteral(const QStringList &items)
{
    QStringList quoted;
    for (const QString &i : items)
        quoted << quoteLiteral(i);
    // Each item goes through quoteLiteral, so a role name with a quote or a backslash stays one
    // element.
    return QStringLiteral("ARRAY[%1]::text[]").arg(quoted.join(QStringLiteral(", ")));
}

// The user functions. Placeholders in braces are filled with literals of this database's
// role names and of the program's own texts.
const char *const kFunctions[] = {
    // The caller (the signed-in user, not the functions' owner) holds the group, or administers.
    R"(CREATE OR REPLACE FUNCTION korvel_require(p_group text) RETURNS void LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  IF NOT (pg_has_role(session_user, p_group, 'MEMBER') OR pg_has_role(session_user, {ADMIN}, 'MEMBER')) THEN
    RAISE EXCEPTION USING MESSAGE = format({DENIED}, session_user), ERRCODE = '42501';
  END IF;
END $f$)",
    R"(CREATE OR REPLACE FUNCTION korvel_member(p_user text, p_group text) RETURNS boolean LANGUAGE sql STABLE
SET search_path = pg_catalog, public, pg_temp AS $f$
  SELECT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                 JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = p_user AND g.rolname = p_group)
$f$)",
    // Holds both user and permission management.
    R"(CREATE OR REPLACE FUNCTION korvel_manager(p_user text) RETURNS boolean LANGUAGE sql STABLE
SET search_path = pg_catalog, public, pg_temp AS $f$
  SELECT korvel_member(p_user, {P21}) AND korvel_member(p_user, {P22})
$f$)",
    // For a change of users: the caller's right checked, the users locked until the change
    // commits (two changes at once see each other's result), the name of user p_id or null.
    R"(CREATE OR REPLACE FUNCTION korvel_locked_user(p_group text, p_id integer) RETURNS text LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  PERFORM korvel_require(p_group);
  LOCK TABLE public.i_sysuser IN SHARE ROW EXCLUSIVE MODE;
  RETURN (SELECT name FROM public.i_sysuser WHERE id = p_id);
END $f$)",
    // The user p_id is the only one holding both (with none, nothing can be made worse).
    R"(CREATE OR REPLACE FUNCTION korvel_only_manager(p_id integer) RETURNS boolean LANGUAGE sql STABLE
SET search_path = pg_catalog, public, pg_temp AS $f$
  SELECT EXISTS (SELECT 1 FROM public.i_sysuser u WHERE korvel_manager(u.name))
     AND NOT EXISTS (SELECT 1 FROM public.i_sysuser u WHERE u.id <> p_id AND korvel_manager(u.name))
$f$)",
    // The stored permission text of a set of rights: every code in order, 1 or 0, CR LF.
    R"(CREATE OR REPLACE FUNCTION korvel_pur(p_rights integer[]) RETURNS text LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, public, pg_temp AS $f$
  SELECT string_agg('P' || i || '=' || CASE WHEN i = ANY (coalesce(p_rights, '{}')) THEN '1' ELSE '0' END
                    || E'\r\n', '' ORDER BY i) FROM generate_series(1, {COUNT}) AS i
$f$)",
    // Memberships of p_user: the users' group and exactly the rights' groups; null: none at all.
    R"(CREATE OR REPLACE FUNCTION korvel_sync(p_user text, p_rights integer[]) RETURNS void LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
  groups text[] := {GROUPS};
  i integer;
BEGIN
  IF p_rights IS NOT NULL AND NOT korvel_member(p_user, {USERS}) THEN
    EXECUTE format('GRANT %I TO %I', {USERS}, p_user);
  ELSIF p_rights IS NULL AND korvel_member(p_user, {USERS}) THEN
    EXECUTE format('REVOKE %I FROM %I', {USERS}, p_user);
  END IF;
  FOR i IN 1 .. {COUNT} LOOP
    IF i = ANY (coalesce(p_rights, '{}')) THEN
      IF NOT korvel_member(p_user, groups[i]) THEN
        EXECUTE format('GRANT %I TO %I', groups[i], p_user);
      END IF;
    ELSIF korvel_member(p_user, groups[i]) THEN
      EXECUTE format('REVOKE %I FROM %I', groups[i], p_user);
    END IF;
  END LOOP;
END $f$)",
    R"(CREATE OR REPLACE FUNCTION korvel_check_name(p_name text, p_verifier text) RETURNS void LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  IF p_verifier IS NULL OR left(p_verifier, 14) <> 'SCRAM-SHA-256$' THEN
    RAISE EXCEPTION 'a SCRAM-SHA-256 verifier is required, not a password' USING ERRCODE = '22023';
  END IF;
  IF octet_length(p_name) > 63 THEN
    RAISE EXCEPTION USING MESSAGE = format({TOOLONG}, p_name), ERRCODE = '22023';
  END IF;
END $f$)",
    R"(CREATE OR REPLACE FUNCTION korvel_add_user(p_name text, p_verifier text) RETURNS integer LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
  new_id integer;
BEGIN
  PERFORM korvel_require({P21});
  PERFORM korvel_check_name(p_name, p_verifier);
  LOCK TABLE public.i_sysuser IN SHARE ROW EXCLUSIVE MODE;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_name) THEN
    RAISE EXCEPTION USING MESSAGE = format({TAKEN}, p_name), ERRCODE = '42710';
  END IF;
  EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L', p_name, p_verifier);
  PERFORM korvel_sync(p_name, {NEWRIGHTS});
  INSERT INTO public.i_sysuser (name, pass, pur) VALUES (p_name, '', {NEWPUR}) RETURNING id INTO new_id;
  RETURN new_id;
END $f$)",
    R"(CREATE OR REPLACE FUNCTION korvel_change_user(p_id integer, p_name text, p_verifier text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
  old text;
BEGIN
  PERFORM korvel_check_name(p_name, p_verifier);
  old := korvel_locked_user({P21}, p_id);
  IF old IS NULL THEN
    RETURN;
  END IF;
  IF p_name IS DISTINCT FROM old THEN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_name) THEN
      RAISE EXCEPTION USING MESSAGE = format({TAKEN}, p_name), ERRCODE = '42710';
    END IF;
    IF old = session_user THEN
      RAISE EXCEPTION USING MESSAGE = {SELFRENAME}, ERRCODE = '55006';
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = old) THEN
      EXECUTE format('ALTER ROLE %I RENAME TO %I', old, p_name);
    END IF;
    UPDATE public.i_sysuser SET name = p_name WHERE id = p_id;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_name) THEN
    EXECUTE format('CREATE ROLE %I', p_name);
    PERFORM korvel_sync(p_name, '{}');
  END IF;
  EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', p_name, p_verifier);
  UPDATE public.i_sysuser SET pass = '' WHERE id = p_id AND pass IS DISTINCT FROM '';
  PERFORM korvel_log_row('I_SysUser', p_id::text, 'U', '{"Pass":["***","***"]}');
END $f$)",
    R"(CREATE OR REPLACE FUNCTION korvel_delete_user(p_id integer) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
  n text;
BEGIN
  n := korvel_locked_user({P21}, p_id);
  IF n IS NULL THEN
    RETURN;
  END IF;
  IF (SELECT count(*) FROM public.i_sysuser) = 1 THEN
    RAISE EXCEPTION USING MESSAGE = {LASTUSER}, ERRCODE = 'KV001';
  END IF;
  IF korvel_only_manager(p_id) THEN
    RAISE EXCEPTION USING MESSAGE = {LASTDELETE}, ERRCODE = 'KV001';
  END IF;
  DELETE FROM public.i_sysuser WHERE id = p_id;
  DELETE FROM public.i_dbinfo WHERE name = 'MustChange:' || p_id;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = n) THEN
    PERFORM korvel_sync(n, NULL);
    IF n = session_user THEN
      EXECUTE format('ALTER ROLE %I NOLOGIN', n); -- the server keeps the signed-in role itself
    ELSIF NOT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = n)
          AND NOT EXISTS (SELECT 1 FROM public.i_sysuser WHERE name = n) THEN
      EXECUTE format('DROP ROLE %I', n); -- kept while another data set of the cluster uses it
    END IF;
  END IF;
END $f$)",
    R"(CREATE OR REPLACE FUNCTION korvel_set_rights(p_id integer, p_rights integer[]) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
  n text;
BEGIN
  n := korvel_locked_user({P22}, p_id);
  IF n IS NULL THEN
    RETURN;
  END IF;
  IF korvel_only_manager(p_id) AND NOT (21 = ANY (coalesce(p_rights, '{}')) AND 22 = ANY (coalesce(p_rights, '{}')))
  THEN
    RAISE EXCEPTION USING MESSAGE = {LASTSET}, ERRCODE = 'KV001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = n) THEN
    EXECUTE format('CREATE ROLE %I', n);
  END IF;
  PERFORM korvel_sync(n, coalesce(p_rights, '{}'));
  UPDATE public.i_sysuser SET pur = korvel_pur(p_rights) WHERE id = p_id;
END $f$)",
    // A password someone else set (a reset, an added user): user p_id replaces it at sign-in.
    R"(CREATE OR REPLACE FUNCTION korvel_mark_must_change(p_id integer) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  IF korvel_locked_user({P21}, p_id) IS NULL THEN
    RETURN;
  END IF;
  INSERT INTO public.i_dbinfo (name, value) SELECT 'MustChange:' || p_id, '1'
   WHERE NOT EXISTS (SELECT 1 FROM public.i_dbinfo WHERE name = 'MustChange:' || p_id);
END $f$)",
    // Letter signing keys: the sealed private key in use, for those who may print letters.
    R"(CREATE OR REPLACE FUNCTION korvel_sign_key() RETURNS text LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  IF NOT (pg_has_role(session_user, {P4}, 'MEMBER') OR pg_has_role(session_user, {ADMIN}, 'MEMBER')) THEN
    RAISE EXCEPTION USING MESSAGE = format({NOPRINT}, session_user), ERRCODE = '42501';
  END IF;
  RETURN (SELECT secretkey FROM public.r_signkey WHERE inuse = 1 ORDER BY id DESC LIMIT 1);
END $f$)",
    // A new key signs from now on; the older ones stay for checking.
    R"(CREATE OR REPLACE FUNCTION korvel_add_sign_key(p_keyid text, p_public text, p_secret text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  IF NOT (pg_has_role(session_user, {P4}, 'MEMBER') OR pg_has_role(session_user, {ADMIN}, 'MEMBER')) THEN
    RAISE EXCEPTION USING MESSAGE = format({NOPRINT}, session_user), ERRCODE = '42501';
  END IF;
  LOCK TABLE public.r_signkey IN SHARE ROW EXCLUSIVE MODE;
  UPDATE public.r_signkey SET inuse = 0 WHERE inuse <> 0;
  INSERT INTO public.r_signkey (keyid, publickey, secretkey, created, inuse)
    VALUES (p_keyid, p_public, p_secret, current_date, 1);
END $f$)",
    // The signed-in user has set a password of their own: only their own mark goes.
    R"(CREATE OR REPLACE FUNCTION korvel_own_password_set() RETURNS void LANGUAGE sql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
  DELETE FROM public.i_dbinfo WHERE name IN (SELECT 'MustChange:' || id FROM public.i_sysuser WHERE name = session_user)
$f$)",
    // The signed-in user's "show at sign-in" tick of the reminders: their own row only.
    R"(CREATE OR REPLACE FUNCTION korvel_remind_set(p_show boolean) RETURNS void LANGUAGE sql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
  DELETE FROM public.i_dbinfo WHERE name IN (SELECT 'Remind:' || id FROM public.i_sysuser WHERE name = session_user);
  INSERT INTO public.i_dbinfo (name, value)
    SELECT 'Remind:' || id, '0' FROM public.i_sysuser WHERE name = session_user AND NOT p_show;
$f$)",
    // The public part of the office's backup key, which every PC encrypts its backups to:
    // only a holder of the backup right replaces it, so nobody else can have backups made
    // for a key of their own.
    R"(CREATE OR REPLACE FUNCTION korvel_backup_key_set(p_value text) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  IF NOT (pg_has_role(session_user, {PBACKUP}, 'MEMBER') OR pg_has_role(session_user, {ADMIN}, 'MEMBER')) THEN
    RAISE EXCEPTION USING MESSAGE = format({NOBACKUP}, session_user), ERRCODE = '42501';
  END IF;
  IF p_value IS NULL OR length(p_value) > 400 OR p_value !~ '^[A-Za-z0-9+/]+={0,2}$'
     OR substr(decode(p_value, 'base64'), 1, 8) <> 'KVBAKKEY'::bytea THEN
    RAISE EXCEPTION USING MESSAGE = 'not a backup key', ERRCODE = '22023';
  END IF;
  LOCK TABLE public.i_dbinfo IN SHARE ROW EXCLUSIVE MODE; -- two PCs setting it at once: one after the other
  DELETE FROM public.i_dbinfo WHERE name = {KEYROW};
  INSERT INTO public.i_dbinfo (name, value) VALUES ({KEYROW}, p_value);
END $f$)",
};

// The change of this transaction into v_id: made at its first logged row, then found again
// through a transaction-local setting. The setting alone is not trusted (anyone may set it):
// the change must carry this transaction's number.
const char *const kChangeIdSteps = R"(  known := current_setting('korvel.change', true);
  IF known ~ '^[0-9]{1,9}$' THEN
    SELECT c.id INTO v_id FROM public.c_change c
     WHERE c.id = known::integer AND c.txid = (txid_current() % 2000000000)::integer;
  END IF;
  IF v_id IS NULL THEN
    INSERT INTO public.c_change (at, username, host, txid)
    VALUES (to_char(now(), 'YYYY-MM-DD HH24:MI:SS'), session_user, coalesce(host(inet_client_addr()), 'localhost'),
            (txid_current() % 2000000000)::integer)
    RETURNING id INTO v_id;
    PERFORM set_config('korvel.change', v_id::text, true);
  END IF;
)";

// The functions a user may call; the others serve them.
// --- format 4: the change log. The trigger and the functions writing the log are the
// administrator's, so a clerk cannot write, alter or delete a log row in any way. ---
const char *const kLogFunctions[] = {
    R"(CREATE OR REPLACE FUNCTION korvel_log_row(p_table text, p_key text, p_op text, p_columns text) RETURNS void
LANGUAGE sql SET search_path = pg_catalog, public, pg_temp AS $f$
  INSERT INTO public.c_changerow (changeid, tablename, rowkey, op, columns)
  VALUES (korvel_change_id(), p_table, p_key, p_op, p_columns)
$f$)",
    // A password lives in the user's role, not in a row: its change is logged by name.
    R"(CREATE OR REPLACE FUNCTION korvel_log_password(p_name text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  IF p_name IS DISTINCT FROM session_user THEN
    PERFORM korvel_require({P21});
  END IF;
  PERFORM korvel_log_row('I_SysUser', u.id::text, 'U', '{"Pass":["***","***"]}')
     FROM public.i_sysuser u WHERE u.name = p_name;
END $f$)",
    // Only an administrator clears the log before a date, and that is logged itself.
    R"(CREATE OR REPLACE FUNCTION korvel_archive_changes(p_before text) RETURNS integer LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
  n integer;
BEGIN
  IF NOT pg_has_role(session_user, {ADMIN}, 'MEMBER') THEN
    RAISE EXCEPTION USING MESSAGE = format({ARCHIVEDENIED}, session_user), ERRCODE = '42501';
  END IF;
  DELETE FROM public.c_changerow WHERE changeid IN (SELECT id FROM public.c_change WHERE at < p_before);
  GET DIAGNOSTICS n = ROW_COUNT;
  DELETE FROM public.c_change WHERE at < p_before;
  PERFORM korvel_log_row('C_Change', p_before, 'D', json_build_object('At', json_build_array(p_before, NULL),
                                                                      'Rows', json_build_array(n, NULL))::text);
  RETURN n;
END $f$)",
};
// korvel_log_password is the one log function users may call. As SECURITY DEFINER it writes the
// log row as the administrator role, and logging a password change of anyone but the caller needs
// the user-management group. The logged value is always the mask, never the password.
const char *const kLogCallable[] = {"korvel_log_password(text)"};

// These are given to the administrator role but never granted to the users role. korvel_log_change
// is the trigger function and is SECURITY DEFINER, so a clerk's insert, update or delete on a
// logged table adds log rows although the clerk holds no INSERT on C_Change or C_ChangeRow.
// korvel_archive_changes deletes the changes whose text stamp sorts before p_before, returns how
// many row entries went, and logs the clearing as a 'D' entry of its own.
const char *const kLogHelpers[] = {"korvel_change_id()", "korvel_log_row(text, text, text, text)",
                                   "korvel_log_change()", "korvel_archive_changes(text)"};
// --- end of format 4 ---

const char *const kCallable[] = {"korvel_add_user(text, text)",
                                 "korvel_change_user(integer, text, text)",
                                 "korvel_delete_user(integer)",
                                 "korvel_set_rights(integer, integer[])",
                                 "korvel_mark_must_change(integer)",
                                 "korvel_own_password_set()",
                                 "korvel_remind_set(boolean)",
                                 "korvel_sign_key()",
                                 "korvel_add_sign_key(text, text, text)",
                                 "korvel_backup_key_set(text)"};
// Helpers that run inside the SECURITY DEFINER functions, with the owner's rights. korvel_require
// tests session_user because current_user there is the owner. korvel_member sees only direct
// memberships in pg_auth_members, while pg_has_role in korvel_require also follows inherited ones.
// korvel_locked_user takes SHARE ROW EXCLUSIVE, a mode that conflicts with itself, so two user
// changes run one after the other. korvel_pur with {COUNT} 3 and rights {1,3} gives
// 'P1=1\r\nP2=0\r\nP3=1\r\n'.
const char *const kHelpers[] = {"korvel_require(text)",          "korvel_member(text, text)",
                                "korvel_manager(text)",          "korvel_only_manager(integer)",
                                "korvel_pur(integer[])",         "korvel_sync(text, integer[])",
                                "korvel_check_name(text, text)", "korvel_locked_user(text, integer)"};

// Wraps kChangeIdSteps in a function for korvel_log_row; the trigger has the same steps inline.
// The setting is accepted only as 1 to 9 digits, which always fits the integer cast, and the
// transaction number is taken modulo 2000000000 to fit an integer: a txid of 4000000123 is stored
// and compared as 123. The true in set_config ends the setting with the transaction, so the next
// transaction starts a change of its own.
QString changeIdFunction()
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION korvel_change_id() RETURNS integer LANGUAGE plpgsql\n"
                          "SET search_path = pg_catalog, public, pg_temp AS $f$\n"
                          "DECLARE\n"
                          "  known text;\n"
                          "  v_id integer;\n"
                          "BEGIN\n%1"
                          "  RETURN v_id;\n"
                          "END $f$")
        .arg(QLatin1String(kChangeIdSteps));
}

// The trigger writing a logged row: one branch per logged table, its columns named in the
// code, so that a save costs plain expressions and one insert per row (two at the first row
// of a transaction) instead of a loop over the row's columns and nested calls. Its argument
// is the table's name as spelled.
QString logChangeFunction()
{
    // One CASE branch per logged table. Each column contributes its name and, only when old and
    // new differ, the array [old, new]; an unchanged column gives NULL, which jsonb_strip_nulls
    // drops. An update of only column X yields {"X": [old, new]}; on an insert OLD is null, so
    // every non-null column appears as [null, value], and on a delete as [value, null].
    QStringList branches;
    for (const Schema::Table *t : Schema::loggedTables()) {
        QStringList pairs;
        for (const Schema::Column &c : t->columns) {
            const QString o = QStringLiteral("OLD.") + c.name, n = QStringLiteral("NEW.") + c.name;
            QString values = QStringLiteral("%1, %2").arg(o, n);
            // The mask keeps NULL as NULL, so a password set from or to NULL still shows as [null,
            // "***"] or the reverse.
            if (c.name == Schema::I_SysUser.Pass) // only that it changed, never the value nor its hash
                values = QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE '***' END,"
                                        " CASE WHEN %2 IS NULL THEN NULL ELSE '***' END")
                             .arg(o, n);
            pairs << QStringLiteral("'%1', CASE WHEN %2 IS DISTINCT FROM %3 THEN jsonb_build_array(%4) END")
                         .arg(QString(c.name), o, n, values);
        }
        // Assumes every logged table has a key column. coalesce(NEW, OLD) gives the row's key for
        // inserts, updates and deletes alike.
        const QString key(t->columns[t->key()].name);
        branches << QStringLiteral("  WHEN '%1' THEN\n"
                                   "    k := coalesce(NEW.%2, OLD.%2)::text;\n"
                                   "    cols := jsonb_strip_nulls(jsonb_build_object(%3));")
                        .arg(QString(t->name), key, pairs.join(QStringLiteral(", ")));
    }
    // The quiet switch is honoured only for members of the administrator role, so a clerk who sets
    // korvel.quiet in a session is still logged. An update that changes no column returns before
    // the change-id steps, so it makes no C_Change entry either. The op stored is the first letter
    // of TG_OP: I, U or D. Triggers are made only on loggedTables, the list the branches come
    // from, so each trigger's argument has a branch.
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION korvel_log_change() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER\n"
               "SET search_path = pg_catalog, public, pg_temp AS $f$\n"
               "DECLARE\n"
               "  k text;\n"
               "  cols jsonb;\n"
               "  known text;\n"
               "  v_id integer;\n"
               "BEGIN\n"
               "  IF current_setting('korvel.quiet', true) = 'on' AND pg_has_role(session_user, {ADMIN}, 'MEMBER')"
               " THEN\n"
               "    RETURN NULL; -- a restore puts back rows and their log as they were\n"
               "  END IF;\n"
               "  CASE TG_ARGV[0]\n%1\n"
               "  END CASE;\n"
               "  IF TG_OP = 'UPDATE' AND cols = '{}' THEN\n"
               "    RETURN NULL; -- nothing changed: no row, nor a change\n"
               "  END IF;\n%2"
               "  INSERT INTO public.c_changerow (changeid, tablename, rowkey, op, columns)\n"
               "  VALUES (v_id, TG_ARGV[0], k, left(TG_OP, 1), cols::text);\n"
               "  RETURN NULL;\n"
               "END $f$")
        .arg(branches.join(u'\n'), QLatin1String(kChangeIdSteps));
}

// Shared by nameTooLong, which fills %1 in C++, and by korvel_check_name through sqlFormat, so
// both checks give the same message.
QString tooLongText() { return QStringLiteral("用户名“%1”太长：数据库服务器上的用户名最多 63 个字节。"); }

// Turns Qt's %1 into the %s of the server's format() and quotes the result, e.g. "%1 x" becomes
// the literal '%s x'.
QString sqlFormat(QString text) { return quoteLiteral(text.replace(QLatin1String("%1"), QLatin1String("%s"))); }
} // namespace

// A right's group gets what its windows need, mostly the family's reads merged with extra
// privileges by with(). The three management rights get no table grant, since they act only
// through the functions.
QList<TableGrant> grantsOf(Right r)
{
    using namespace Schema;
    // The same privileges on each listed table, without the family's reads.
    const auto own = [](std::initializer_list<Schema::Ident> tables, unsigned p) {
        QList<TableGrant> out;
        for (Schema::Ident t : tables)
            out << TableGrant{name(t), p};
        return out;
    };
    switch (r) {
    case Right::LetterView:
    case Right::LetterFind:
    case Right::LetterChart:
        return letterReads();
    case Right::LetterModify:
        return with(letterReads(), {{name(R_RefList.table), Insert | Update | Delete}});
    case Right::LetterPrint: // report formats are added and deleted in the printing window
        return with(letterReads(), {{name(R_Report.table), Select | Insert | Delete}});
    case Right::LetterStaff:
        return own({E_Auditing.table, E_XMJL.table}, All);
    case Right::LetterSets: // a set goes with its company row and its letters
        return with(letterReads(),
                    {{name(R_Item.table), All}, {name(R_Corp.table), All}, {name(R_RefList.table), Delete}});
    case Right::BidTaskView: // the list computes its countdown as it reads: nothing to write
    case Right::BidRegView:
    case Right::BidRegPrint:
    case Right::BidBuildView:
    case Right::BidBuildFind:
    case Right::BidBuildStats:
        return bidReads();
    case Right::BidRegModify:
        return with(bidReads(), {{name(B_BidList.table), Insert | Update}});
    case Right::BidAffirm:
        return with(bidReads(), {{name(B_BidList.table), Update}});
    case Right::BidBuildModify:
        return with(bidReads(),
                    {{name(B_BidList.table), Update | Delete},
                     {name(B_Outcome.table), Select | Delete},
                     {name(B_Bond.table), Select | Delete}});
    case Right::BidBuildPrint:
        return with(bidReads(), {{name(B_Report.table), Select | Insert | Delete}});
    case Right::BidStaff:
        return own({E_Transactor.table, E_ZGHS.table, E_SWB.table, E_JSB.table}, All);
    case Right::BidSets:
        return with(bidReads(),
                    {{name(B_Item.table), All},
                     {name(B_BidList.table), Delete},
                     {name(B_Outcome.table), Select | Delete},
                     {name(B_Bond.table), Select | Delete}});
    case Right::BidOutcomeView:
        return with(bidReads(), {{name(B_Outcome.table), Select}, {name(B_Bond.table), Select}});
    case Right::BidOutcomeModify:
        return with(bidReads(), {{name(B_Outcome.table), All}, {name(B_Bond.table), All}});
    case Right::ChangePassword:
    case Right::ManageUsers:
    case Right::ManageRights:
        return {};
    case Right::ChangeLogView: // only reading: the server's own trigger writes the log
        return {{name(C_Change.table), Select}, {name(C_ChangeRow.table), Select}};
    case Right::Backup: { // the copy reads everything; the server keeps no password in I_SysUser
        QList<TableGrant> out;
        for (const Schema::Table &t : Schema::tables())
            out << TableGrant{name(t.name), Select};
        return out;
    }
    }
    // Reached only for a value outside the listed rights.
    return {};
}

// A fixed order of SELECT, INSERT, UPDATE, DELETE, so one privilege set always reads the same and
// grantTable can group by the text. Every grant grantsOf makes carries at least one bit, so a
// GRANT never gets an empty list.
QString privilegeWords(unsigned p)
{
    QStringList out;
    if (p & Select)
        out << QStringLiteral("SELECT");
    if (p & Insert)
        out << QStringLiteral("INSERT");
    if (p & Update)
        out << QStringLiteral("UPDATE");
    if (p & Delete)
        out << QStringLiteral("DELETE");
    return out.join(QStringLiteral(", "));
}

// A Markdown table, one line per right. For LetterModify the merged R_RefList grant differs from
// the other reads, so its cell reads "SELECT on `R_Item`, `R_Corp`, `E_Transactor`, `E_Auditing`,
// `E_XMJL`; SELECT, INSERT, UPDATE, DELETE on `R_RefList`; " followed by the column-limited SELECT
// on `R_SignKey`.
QString grantTable()
{
    QString out = QStringLiteral("| right | caption | what its group may do on the server |\n|---|---|---|\n");
    for (Right r : Rights::all()) {
        QStringList parts;
        QStringList order;
        // Tables with the same privileges side by side, in the order they first appear.
        const auto words = [](const TableGrant &g) {
            return privilegeWords(g.privileges)
                + (g.columns.isEmpty() ? QString()
                                       : QStringLiteral(" (") + g.columns.join(QStringLiteral(", ")) + u')');
        };
        for (const TableGrant &g : grantsOf(r))
            if (!order.contains(words(g)))
                order << words(g);
        for (const QString &w : order) {
            QStringList tables;
            for (const TableGrant &g : grantsOf(r))
                if (words(g) == w)
                    tables << QLatin1Char('`') + g.table + QLatin1Char('`');
            parts << w + QStringLiteral(" on ") + tables.join(QStringLiteral(", "));
        }
        QString what = parts.join(QStringLiteral("; "));
        // These three have no table grants, so parts is empty and a fixed text says what their
        // groups allow.
        if (r == Right::ChangePassword)
            what = QStringLiteral("nothing on tables: every user may set their own role's password");
        else if (r == Right::ManageUsers)
            what = QStringLiteral("add, rename, delete users and set their passwords, through the functions only");
        else if (r == Right::ManageRights)
            what = QStringLiteral("grant and revoke rights, through the functions only");
        out += QStringLiteral("| %1 | %2 | %3 |\n").arg(Rights::code(r), Rights::caption(r), what);
    }
    return out;
}

// A right's group is the database name, "_p" and the right's number: database office and right 5
// give office_p5. Names are built unquoted here and quoted wherever they go into SQL.
QString groupRole(const QString &db, Right r) { return db + QStringLiteral("_p") + QString::number(int(r)); }
QString usersRole(const QString &db) { return db + QStringLiteral("_users"); }
QString adminRole(const QString &db) { return db + QStringLiteral("_admin"); }

// Only the name of the Backup right's group is measured; the limit the message gives is
// MaxNameBytes less the six bytes of "_users".
QString unusableName(const QString &db)
{
    if (db.isEmpty())
        return QStringLiteral("the address names no database");
    if (groupRole(db, Right::Backup).toUtf8().size() > MaxNameBytes)
        return QStringLiteral("the database name %1 is too long for its role names (at most %2 bytes with \"_users\")")
            .arg(db)
            .arg(MaxNameBytes - 6);
    return {};
}

// Doubles every double quote and wraps the name, so a"b becomes "a""b". A quoted name keeps its
// case, so a role is named exactly like the user's row.
QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// O'Brien becomes 'O''Brien'; a\b becomes E'a\\b', which the server reads back as a\b.
QString quoteLiteral(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    // E'' so that a backslash is a backslash whatever standard_conforming_strings says.
    if (q.contains(QLatin1Char('\\')))
        return QStringLiteral("E'") + q.replace(QLatin1Char('\\'), QLatin1String("\\\\")) + QLatin1Char('\'');
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Counts UTF-8 bytes, not characters: a name of three-byte characters fits only a third as many.
// korvel_check_name repeats the check on the server with 63.
QString nameTooLong(const QString &name)
{
    return name.toUtf8().size() <= MaxNameBytes ? QString() : tooLongText().arg(name);
}

// The statements can run again on a database already set up: roles are made only when missing,
// functions are replaced, triggers dropped before they are made, and table and sequence grants
// revoked before they are given. The order matters: roles come before grants to them, every
// function before its change of owner, and the REVOKE on all functions after they all exist, since
// a new function is executable by PUBLIC until then.
QStringList setupStatements(const QString &db)
{
    const QString users = usersRole(db), admin = adminRole(db);
    QStringList groups;
    for (Right r : Rights::all())
        groups << groupRole(db, r);
    QStringList out;
    // CREATE ROLE has no IF NOT EXISTS, hence the DO block; the name is tested as a literal and
    // made as an identifier.
    for (const QString &role : QStringList{users, admin} + groups)
        out << QStringLiteral("DO $r$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = %1) THEN"
                              " CREATE ROLE %2 NOLOGIN; END IF; END $r$")
                   .arg(quoteLiteral(role), quoteIdent(role));
    QStringList quotedGroups;
    for (const QString &g : QStringList{users} + groups)
        quotedGroups << quoteIdent(g);
    const QString groupList = quotedGroups.join(QStringLiteral(", "));
    // CREATEROLE is what lets the functions owned by this role make, rename and drop roles; the
    // server lets only a member of a role make it the owner of a function, hence the GRANT that
    // follows.
    out << QStringLiteral("ALTER ROLE %1 NOLOGIN CREATEROLE").arg(quoteIdent(admin))
        // The owner hands the functions to the administrator role and may act as it.
        << QStringLiteral("GRANT %1 TO CURRENT_USER").arg(quoteIdent(admin))
        << QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(quoteIdent(db))
        << QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(quoteIdent(db), quoteIdent(users))
        << QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC")
        << QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(quoteIdent(users))
        << QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO %1").arg(quoteIdent(admin))
        // From nothing, so that running this again (after a restore) gives exactly the mapping.
        << QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, %1").arg(groupList)
        << QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC, %1").arg(groupList)
        << QStringLiteral("GRANT SELECT ON I_DbInfo TO %1").arg(quoteIdent(users))
        // The functions keep the password-change marks.
        << QStringLiteral("GRANT SELECT, INSERT, DELETE ON I_DbInfo TO %1").arg(quoteIdent(admin))
        // Names and rights, never the password column.
        << QStringLiteral("GRANT SELECT (ID, Name, Pur) ON I_SysUser TO %1").arg(quoteIdent(users))
        << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON I_SysUser TO %1").arg(quoteIdent(admin))
        // The signing key functions keep the keys.
        << QStringLiteral("GRANT SELECT, INSERT, UPDATE ON R_SignKey TO %1").arg(quoteIdent(admin))
        << QStringLiteral("GRANT USAGE, SELECT ON SEQUENCE %1 TO %2")
               .arg(quoteIdent(sequenceOf(QStringLiteral("R_SignKey"))), quoteIdent(admin))
        << QStringLiteral("GRANT USAGE, SELECT ON SEQUENCE %1 TO %2")
               .arg(quoteIdent(sequenceOf(QStringLiteral("I_SysUser"))), quoteIdent(admin));
    // format 4: the administrator writes the log (through the trigger) and archives it.
    for (const Schema::Ident t : {Schema::C_Change.table, Schema::C_ChangeRow.table})
        out << QStringLiteral("GRANT SELECT, INSERT, DELETE ON %1 TO %2").arg(QString(t), quoteIdent(admin))
            << QStringLiteral("GRANT USAGE, SELECT ON SEQUENCE %1 TO %2")
                   .arg(quoteIdent(sequenceOf(QString(t))), quoteIdent(admin));
    // Each right's group receives the table grants of grantsOf, a column list becoming a
    // column-level GRANT. A group that inserts into a table with an identity key also gets USAGE
    // and SELECT on its sequence.
    for (Right r : Rights::all()) {
        const QString group = quoteIdent(groupRole(db, r));
        for (const TableGrant &g : grantsOf(r)) {
            const QString columns = g.columns.isEmpty()
                ? QString()
                : QStringLiteral(" (%1)").arg(g.columns.join(QStringLiteral(", ")));
            out << QStringLiteral("GRANT %1%2 ON %3 TO %4").arg(privilegeWords(g.privileges), columns, g.table, group);
            if ((g.privileges & Insert) && !sequenceOf(g.table).isEmpty())
                out << QStringLiteral("GRANT USAGE, SELECT ON SEQUENCE %1 TO %2")
                           .arg(quoteIdent(sequenceOf(g.table)), group);
        }
        if (r == Right::Backup) // the copy reads where each key numbering stands
            for (const Schema::Table &t : Schema::tables())
                if (const QString s = sequenceOf(QString(t.name)); !s.isEmpty())
                    out << QStringLiteral("GRANT SELECT ON SEQUENCE %1 TO %2").arg(quoteIdent(s), group);
    }

    // The rights of the default permission text become {NEWRIGHTS} and the text itself {NEWPUR},
    // so a user made by korvel_add_user starts with memberships that match its Pur.
    QStringList newRights;
    for (Right r : Permissions::parse(Permissions::newUserText()).held())
        newRights << QString::number(int(r));
    // Replaced as plain text in every function, in this order. The keys are whole tokens such as
    // {ADMIN}, so the SQL's '{}' empty-array literals stay; every value is already a quoted
    // literal, an array literal or a number.
    const QList<std::pair<QString, QString>> fill = {
        {QStringLiteral("{ADMIN}"), quoteLiteral(admin)},
        {QStringLiteral("{USERS}"), quoteLiteral(users)},
        {QStringLiteral("{P21}"), quoteLiteral(groupRole(db, Right::ManageUsers))},
        {QStringLiteral("{P22}"), quoteLiteral(groupRole(db, Right::ManageRights))},
        {QStringLiteral("{P4}"), quoteLiteral(groupRole(db, Right::LetterPrint))},
        {QStringLiteral("{NOPRINT}"), sqlFormat(QStringLiteral("%1 没有打印介绍信的权限。"))},
        {QStringLiteral("{KEYROW}"), quoteLiteral(BackupKeyStore::Row)},
        {QStringLiteral("{PBACKUP}"), quoteLiteral(groupRole(db, Right::Backup))},
        {QStringLiteral("{NOBACKUP}"), sqlFormat(QStringLiteral("%1 没有数据备份与恢复的权限，不能设置备份口令。"))},
        {QStringLiteral("{GROUPS}"), arrayLiteral(groups)},
        {QStringLiteral("{COUNT}"), QString::number(Rights::Count)},
        {QStringLiteral("{NEWRIGHTS}"),
         QStringLiteral("ARRAY[%1]::integer[]").arg(newRights.join(QStringLiteral(", ")))},
        {QStringLiteral("{NEWPUR}"), quoteLiteral(Permissions::newUserText())},
        {QStringLiteral("{LASTUSER}"), quoteLiteral(UserAccess::lastUserText())},
        {QStringLiteral("{LASTDELETE}"), quoteLiteral(UserAccess::lastManagerText(true))},
        {QStringLiteral("{LASTSET}"), quoteLiteral(UserAccess::lastManagerText(false))},
        {QStringLiteral("{TOOLONG}"), sqlFormat(tooLongText())},
        {QStringLiteral("{TAKEN}"), sqlFormat(QStringLiteral("数据库服务器上已有名为“%1”的用户，请换一个用户名。"))},
        {QStringLiteral("{SELFRENAME}"), quoteLiteral(QStringLiteral("不能修改当前登录用户自己的用户名。"))},
        {QStringLiteral("{DENIED}"), sqlFormat(QStringLiteral("%1 没有管理用户或权限的权限。"))},
        {QStringLiteral("{ARCHIVEDENIED}"), sqlFormat(QStringLiteral("%1 不是管理员，不能清理修改记录。"))},
    };
    // korvel_add_user refuses a name that already is a role, makes the role with the verifier,
    // gives it the default rights and returns the new row's ID. korvel_change_user never renames
    // the signed-in user, makes a missing role with only the users group, sets the password and
    // logs the change masked. korvel_delete_user refuses the last user and the only manager;
    // korvel_set_rights refuses to take either management right from the only manager and stores
    // Pur through korvel_pur.
    for (const char *f : kFunctions) {
        QString text = QString::fromUtf8(f);
        for (const auto &[key, value] : fill)
            text.replace(key, value);
        out << text;
    }
    // format 4: the log's functions, and its trigger on every logged table.
    QStringList logFunctions{changeIdFunction(), logChangeFunction()};
    for (const char *f : kLogFunctions)
        logFunctions << QString::fromUtf8(f);
    // changeIdFunction comes first: with the server's default check_function_bodies a LANGUAGE sql
    // body is checked when it is made, and korvel_log_row calls korvel_change_id. PL/pgSQL bodies,
    // such as korvel_change_user calling korvel_log_row, are not resolved until they run.
    for (QString text : logFunctions) {
        for (const auto &[key, value] : fill)
            text.replace(key, value);
        out << text;
    }
    // Each logged table's trigger passes its name as spelled, which picks its branch in
    // korvel_log_change. It fires AFTER each row, so the log sees the row as written and the
    // function's NULL return has no effect.
    for (const Schema::Table *t : Schema::loggedTables())
        out << QStringLiteral("DROP TRIGGER IF EXISTS korvel_log ON %1").arg(QString(t->name))
            << QStringLiteral("CREATE TRIGGER korvel_log AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW"
                              " EXECUTE FUNCTION korvel_log_change(%2)")
                   .arg(QString(t->name), quoteLiteral(t->name));
    // Once the administrator role owns them, the SECURITY DEFINER functions run with its grants
    // and CREATEROLE, and the helpers they call run as it too.
    for (const char *f : kLogCallable)
        out << QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(QLatin1String(f), quoteIdent(admin));
    for (const char *f : kLogHelpers)
        out << QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(QLatin1String(f), quoteIdent(admin));
    // Besides the user functions, kCallable holds korvel_sign_key and korvel_add_sign_key, which
    // let the letter-print group read and replace the signing key (under a lock, the new key alone
    // in use); korvel_remind_set, which keeps a '0' row only when reminders are hidden; and
    // korvel_backup_key_set, which accepts only base64 text of at most 400 characters whose
    // decoded bytes start with the header the code compares.
    for (const char *f : kCallable)
        out << QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(QLatin1String(f), quoteIdent(admin));
    for (const char *f : kHelpers)
        out << QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(QLatin1String(f), quoteIdent(admin));
    // Removes PUBLIC's default EXECUTE on every function in the schema, so the helpers run only
    // from inside the owner's functions and the server functions need the grant that follows.
    out << QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC");
    for (const char *f : kCallable)
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(QLatin1String(f), quoteIdent(users));
    for (const char *f : kLogCallable)
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(QLatin1String(f), quoteIdent(users));
    // Any function not named datepart is given the datediff signature.
    for (const Schema::Function &f : Schema::serverFunctions())
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2")
                   .arg(QString(f.name) == QLatin1String("datepart")
                            ? QStringLiteral("datepart(text, timestamp)")
                            : QStringLiteral("datediff(text, timestamp, timestamp)"),
                        quoteIdent(users));
    return out;
}

// libpq computes the verifier on the client, so the plain password is not sent to the server; the
// result begins with "SCRAM-SHA-256$", which korvel_check_name insists on. Empty when the
// connection has no libpq handle or the encryption fails.
QByteArray verifier(const QSqlDatabase &db, const QString &user, const QString &password)
{
    PGconn *conn = ServerSql::handle(db);
    if (!conn)
        return {};
    char *v = PQencryptPasswordConn(conn, password.toUtf8().constData(), user.toUtf8().constData(), "scram-sha-256");
    if (!v)
        return {};
    const QByteArray out(v);
    PQfreemem(v);
    return out;
}

namespace {
// Runs one statement; false with the server's words in *error.
bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &params, QString *error,
          SqlRun::Rows *rows = nullptr)
{
    // rows is filled only on success, and the server's primary message is preferred over the full
    // error text.
    try {
        SqlRun::Rows r = SqlRun::run(db, sql, params);
        if (rows)
            *rows = std::move(r);
        return true;
    } catch (const SqlFault::Error &e) {
        *error = e.primary().isEmpty() ? e.text() : e.primary();
        return false;
    }
}

// A PostgreSQL array in text: rights 1, 4 and 9 give {1,4,9}. No rights give {}, which korvel_sync
// reads as keeping the users group and no right's group; only NULL drops the users group too.
QString rightsArray(const QList<Right> &held)
{
    QStringList n;
    for (Right r : held)
        n << QString::number(int(r));
    return QLatin1Char('{') + n.join(QLatin1Char(',')) + QLatin1Char('}');
}

// *exists is set only when the query ran, that is when this returns true.
bool roleExists(QSqlDatabase &db, const QString &role, bool *exists, QString *error)
{
    SqlRun::Rows r;
    if (!exec(db, QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?"), {role}, error, &r))
        return false;
    *exists = !r.rows.isEmpty();
    return true;
}
} // namespace

// Empty on any error, which unusableName then reports as an address naming no database.
QString databaseOf(const QSqlDatabase &db)
{
    try {
        const auto r = SqlRun::run(db, QStringLiteral("SELECT current_database()"));
        return r.rows.isEmpty() ? QString() : r.rows.first().value(0).toString();
    } catch (const SqlFault::Error &) {
        return {};
    }
}

// The role names come from the database the connection is on. The statements run one by one and
// the first failure stops the rest, with its server message in *error.
bool setUp(QSqlDatabase &db, QString *error)
{
    const QString name = databaseOf(db);
    if (const QString why = unusableName(name); !why.isEmpty()) {
        *error = why;
        return false;
    }
    for (const QString &stmt : setupStatements(name))
        if (!exec(db, stmt, {}, error))
            return false;
    return true;
}

// Gives every I_SysUser row a server role and the memberships of its Pur text. A role that already
// exists is kept as it is, password included; a new one gets a verifier of its password from
// passwords, or else LOGIN with no password, and its name goes to *waiting. korvel_sync exists
// only after setUp, so that must run first; the first failure stops the loop with the earlier rows
// already adopted.
bool adoptUsers(QSqlDatabase &db, const QHash<QString, QString> &passwords, QStringList *waiting, QString *error)
{
    SqlRun::Rows users;
    if (!exec(db, QStringLiteral("SELECT ID, Name, Pur FROM I_SysUser ORDER BY ID"), {}, error, &users))
        return false;
    for (const QVariantList &u : users.rows) {
        const QString name = u.value(1).toString();
        if (const QString why = nameTooLong(name); !why.isEmpty()) {
            *error = why;
            return false;
        }
        bool exists = false;
        if (!roleExists(db, name, &exists, error))
            return false;
        if (!exists) {
            QString password = QStringLiteral(" NOLOGIN");
            if (passwords.contains(name)) {
                const QByteArray v = verifier(db, name, passwords.value(name));
                if (v.isEmpty()) {
                    *error = QStringLiteral("the password of %1 could not be prepared").arg(name);
                    return false;
                }
                password = QStringLiteral(" LOGIN PASSWORD ") + quoteLiteral(QString::fromUtf8(v));
            } else {
                password = QStringLiteral(" LOGIN");
                *waiting << name;
            }
            // Another data set of the cluster may be making the same role at this moment.
            const QString create = QStringLiteral("DO $c$ BEGIN CREATE ROLE %1%2; EXCEPTION WHEN duplicate_object OR "
                                                  "unique_violation THEN NULL; END $c$")
                                       .arg(quoteIdent(name), password);
            if (!exec(db, create, {}, error))
                return false;
        }
        // rightsArray never gives NULL, so korvel_sync leaves the user in the users group plus
        // exactly the groups of the held rights.
        const QList<Right> held = Permissions::parse(u.value(2).toString()).held();
        if (!exec(db, QStringLiteral("SELECT korvel_sync(?, ?)"), {name, rightsArray(held)}, error))
            return false;
    }
    // Once every user is a role, Pass is blanked in every row not already empty, NULL included;
    // the log trigger records these as masked changes.
    return exec(db, QStringLiteral("UPDATE I_SysUser SET Pass = '' WHERE Pass IS NULL OR Pass <> ''"), {}, error);
}

// Empty when the current role may manage users: a member of the administrator role, or a superuser
// or CREATEROLE role, which is first granted that membership. Otherwise a message naming the role
// and what it needs.
QString mayManage(QSqlDatabase &db)
{
    const QString admin = adminRole(databaseOf(db));
    QString error;
    bool exists = false;
    if (!roleExists(db, admin, &exists, &error))
        return error;
    if (!exists)
        return QStringLiteral("this database has no Korvel roles yet; its owner runs korvel-newdata --upgrade-server");
    SqlRun::Rows r;
    if (!exec(
            db,
            QStringLiteral("SELECT rolsuper OR rolcreaterole, pg_catalog.pg_has_role(current_user, ?::name, 'MEMBER'),"
                           " current_user FROM pg_catalog.pg_roles WHERE rolname = current_user"),
            {admin}, &error, &r))
        return error;
    // With no row this is an empty list, whose values read as false, so that case ends in the
    // message.
    const QVariantList row = r.rows.value(0);
    if (row.value(1).toBool())
        return {};
    // CREATEROLE may make itself the administrator anyway; the functions ask for that.
    if (row.value(0).toBool())
        return exec(db, QStringLiteral("GRANT %1 TO CURRENT_USER").arg(quoteIdent(admin)), {}, &error) ? QString()
                                                                                                       : error;
    return QStringLiteral("the database role %1 may not manage Korvel users: that needs CREATEROLE or membership "
                          "in %2 (ask the database's owner)")
        .arg(row.value(2).toString(), admin);
}

// Three calls in order: korvel_add_user makes the role and row with the default rights and returns
// the ID, korvel_set_rights puts the chosen rights in their place, and korvel_mark_must_change
// makes the user pick a password at sign-in. A failure at either later call reports false after
// korvel_add_user has already run.
bool addUser(QSqlDatabase &db, const QString &name, const QString &password, const QList<Right> &rights, QString *error)
{
    if (const QString why = nameTooLong(name); !why.isEmpty()) {
        *error = why;
        return false;
    }
    const QByteArray v = verifier(db, name, password);
    SqlRun::Rows r;
    // With no verifier the function is never called, and *error is set just below.
    if (v.isEmpty()
        || !exec(db, QStringLiteral("SELECT korvel_add_user(?, ?)"), {name, QString::fromUtf8(v)}, error, &r)) {
        if (v.isEmpty())
            *error = QStringLiteral("the password could not be prepared for the server");
        return false;
    }
    const QVariant id = r.rows.value(0).value(0);
    return exec(db, QStringLiteral("SELECT korvel_set_rights(?, ?)"), {id, rightsArray(rights)}, error)
        && exec(db, QStringLiteral("SELECT korvel_mark_must_change(?)"), {id}, error);
}

// Finds the user by name, taking the lowest ID when names repeat. With no row the user is added
// with every right and *created is true; otherwise korvel_change_user keeps the name, makes a
// missing role and sets the new password, then every right is given and the password marked for
// change.
bool resetUser(QSqlDatabase &db, const QString &name, const QString &password, bool *created, QString *error)
{
    SqlRun::Rows r;
    if (!exec(db, QStringLiteral("SELECT ID FROM I_SysUser WHERE Name = ? ORDER BY ID"), {name}, error, &r))
        return false;
    *created = r.rows.isEmpty();
    if (*created)
        return addUser(db, name, password, Rights::all(), error);
    const QByteArray v = verifier(db, name, password);
    if (v.isEmpty()) {
        *error = QStringLiteral("the password could not be prepared for the server");
        return false;
    }
    const QVariant id = r.rows.first().value(0);
    return exec(db, QStringLiteral("SELECT korvel_change_user(?, ?, ?)"), {id, name, QString::fromUtf8(v)}, error)
        && exec(db, QStringLiteral("SELECT korvel_set_rights(?, ?)"), {id, rightsArray(Rights::all())}, error)
        && exec(db, QStringLiteral("SELECT korvel_mark_must_change(?)"), {id}, error);
}
} // namespace ServerRoles
