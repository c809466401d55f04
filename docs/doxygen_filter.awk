# Input filter for Doxygen: turns the plain contract comments of kelvo's
# headers into documentation comments, without changing the headers.
#
#  - The file's leading comment becomes the file's description (@file).
#  - In documentation, "Returns:", "Preconditions" and "Throws:" start the
#    reference's sections for them.
#  - A comment block (// lines, or one /* */ block) directly above a
#    declaration documents it; a block followed by a blank line (a section
#    title, a note) stays a plain comment, and so does one above an #include,
#    a preprocessor condition, a closing brace or an access label.
#  - A trailing comment after a declaration that ends with ; or , (a field,
#    an enumerator, a one-line member) documents that declaration.
#  - Nothing inside the body of an inline function is touched, so that
#    remarks on the code do not land in the reference.
#
# Usage (what docs/Doxyfile runs): awk -f docs/doxygen_filter.awk FILE

function flush_plain(   k) {
    for (k = 1; k <= n; k++) print buf[k]
    n = 0
}

# The block in buf as documentation; as the file's description when
# file_doc is set.
function flush_doc(file_doc,   k, line) {
    for (k = 1; k <= n; k++) {
        line = buf[k]
        if (k == 1) {
            if (line ~ /^[ \t]*\/\*/) {
                if (file_doc) { print "/** @file"; sub(/\/\*/, " *", line) }
                else sub(/\/\*/, "/**", line)
            } else if (file_doc) {
                print "/// @file"
            }
        }
        if (line ~ /^[ \t]*\/\/[^\/!]/ || line ~ /^[ \t]*\/\/$/) sub(/\/\//, "///", line)
        # The contract's fixed words become sections of the reference.
        if (!file_doc) {
            sub(/Returns: /, "@return ", line)
            sub(/Preconditions /, "@pre ", line)
            sub(/Throws: /, "@throws ", line)
        }
        print line
    }
    n = 0
}

# Whether a code line may carry documentation from the comment above it.
function documentable(line) {
    if (line ~ /^[ \t]*$/) return 0
    if (line ~ /^[ \t]*#[ \t]*(include|if|ifdef|ifndef|else|elif|endif|undef|pragma)/) return 0
    if (line ~ /^[ \t]*}/) return 0
    if (line ~ /^[ \t]*(public|private|protected):/) return 0
    if (line ~ /^[ \t]*(KELVO_BEGIN_C|KELVO_END_C|extern "C")/) return 0
    return 1
}

# Net count of braces on a code line, comments and literals ignored.
function brace_balance(line,   t, opens, closes) {
    t = line
    gsub(/"([^"\\]|\\.)*"/, "", t)
    gsub(/'([^'\\]|\\.)*'/, "", t)
    sub(/\/\/.*/, "", t)
    gsub(/\/\*([^*]|\*[^\/])*\*\//, "", t)
    opens = gsub(/{/, "{", t)
    closes = gsub(/}/, "}", t)
    return opens - closes
}

# A trailing comment as a member comment: "code; // text" -> "code; ///< text".
function trailing(line,   code) {
    if (match(line, /[;,][ \t]*\/\/ /)) {
        code = substr(line, 1, RSTART + RLENGTH - 4)
        if (code !~ /^[ \t]*(if|for|while|return|else|case)[ (]/)
            return code substr(line, RSTART + RLENGTH - 3, 2) "/< " substr(line, RSTART + RLENGTH)
    }
    if (match(line, /[;,][ \t]*\/\* /)) {
        code = substr(line, 1, RSTART + RLENGTH - 4)
        if (code !~ /^[ \t]*(if|for|while|return|else|case)[ (]/)
            return code substr(line, RSTART + RLENGTH - 3, 2) "*< " substr(line, RSTART + RLENGTH)
    }
    return line
}

BEGIN { n = 0; in_block = 0; seen_code = 0; depth = 0 }

{
    # Inside an inline function body: copy, follow the braces.
    if (depth > 0) {
        print
        depth += brace_balance($0)
        next
    }
    # Inside a /* */ comment block: collect until it closes.
    if (in_block) {
        buf[++n] = $0
        if ($0 ~ /\*\//) in_block = 0
        next
    }
    # A whole-line comment starts or continues the block.
    if ($0 ~ /^[ \t]*\/\//) {
        buf[++n] = $0
        next
    }
    if ($0 ~ /^[ \t]*\/\*/) {
        buf[++n] = $0
        if ($0 !~ /\*\//) in_block = 1
        next
    }
    # Any other line decides what the collected block was.
    if (n > 0) {
        if (!seen_code && !file_done) {
            flush_doc(1)
            file_done = 1
        } else if (documentable($0)) {
            flush_doc(0)
        } else {
            flush_plain()
        }
    }
    if ($0 !~ /^[ \t]*$/) seen_code = 1
    b = brace_balance($0)
    # A body opens where a parenthesised head is followed by a brace (a
    # function or member function); braces of classes, namespaces and enums
    # are not bodies.
    if (b > 0 && $0 ~ /\)[^;]*{[^}]*$/ && $0 !~ /^[ \t]*(class|struct|union|enum|namespace)[ \t]/) {
        print trailing($0)
        depth = b
        next
    }
    print trailing($0)
}

END { flush_plain() }
