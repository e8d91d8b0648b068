#!/usr/bin/env bash
# The house rules that a compiler cannot see: SQL only in the data layer, no global
# window pointers or modes passed as properties, rights only through their enumeration,
# no two file names that differ only by case.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
fail=0
say() { echo "FAIL: $1"; fail=1; }

# Statement text in a string literal, outside the data layer and the platform's
# statement runner (which builds the row-writing statements of any table).
sql='"[^"]*\b(SELECT|INSERT INTO|DELETE FROM|UPDATE [A-Za-z_]+ SET|CREATE (UNIQUE )?(TABLE|INDEX)|DROP TABLE)\b'
hits=$(grep -rnEi "$sql" src --include='*.cpp' --include='*.h' | grep -v -e '^src/data/' -e '^src/platform/core/')
[ -z "$hits" ] || say "SQL text outside the data layer:"$'\n'"$hits"

hits=$(grep -rnE '^(extern )?T[A-Za-z]+ \*(Frm[A-Za-z]+|AboutBox)\b' src)
[ -z "$hits" ] || say "global window pointers:"$'\n'"$hits"

hits=$(grep -rn 'setProperty("Tag"\|property("Tag"' src)
[ -z "$hits" ] || say "a window mode passed as a property:"$'\n'"$hits"

hits=$(grep -rnE '"[Pp][0-9]+\b' src --include='*.cpp' --include='*.h' | grep -v '^src/data/Rights\.')
[ -z "$hits" ] || say "a right named by its stored code outside the rights table:"$'\n'"$hits"

dups=$(git ls-files | tr 'A-Z' 'a-z' | sort | uniq -d)
[ -z "$dups" ] || say "file names that differ only by case:"$'\n'"$dups"

[ $fail = 0 ] && echo PASS
exit $fail
