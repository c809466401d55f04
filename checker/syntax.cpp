/*
 * Turns the text of an expression or of a statement list into trees, by recursive descent. The
 * Lexer splits the whole text into tokens before the Parser looks at the first, so a bad character
 * anywhere is reported ahead of any grammar error. Each precedence level has a method that calls
 * the next tighter one, from '||' down to single terms, and statements call into expressions. The
 * Parser methods share one token index and two counters that bound nesting and tree size. Errors
 * are thrown as ModelError with a position in the source, and names are kept as text without being
 * looked up.
 */
#include "syntax.h"

#include "field.h"

namespace checker {

namespace {

enum class Tok {
    End, Number, Name, LParen, RParen, LBracket, RBracket, Plus, Minus, Star, Slash, Percent,
    Eq, Ne, Lt, Le, Gt, Ge, AndAnd, OrOr, Bang, Assign, Semicolon, Comma,
    If, Then, Else, EndKw, While, Do, Local, Nop
};

// text is filled for numbers, names and keywords, value for numbers only; for the other kinds,
// kind and position say it all.
struct Token {
    Tok kind;
    Position position;
    std::string text;
    int64_t value = 0;
};

// The kinds that expect() is called with have a case here. A new one needs its own too, or the
// message would read "expected an operator".
const char* tokenText(Tok t) {
    switch (t) {
        case Tok::End: return "end of the text";
        case Tok::Number: return "a number";
        case Tok::Name: return "a name";
        case Tok::LParen: return "'('";
        case Tok::RParen: return "')'";
        case Tok::LBracket: return "'['";
        case Tok::RBracket: return "']'";
        case Tok::Then: return "'then'";
        case Tok::Else: return "'else'";
        case Tok::EndKw: return "'end'";
        case Tok::Do: return "'do'";
        case Tok::Assign: return "'='";
        case Tok::Comma: return "','";
        default: return "an operator";
    }
}

// Good for one run(): the position only moves forward, so a second run would start from the end of
// the text.
class Lexer {
public:
    Lexer(const std::string& text, Position start) : text_(text), at_(start) {}

    // The result ends with an End token, even for empty text; the Parser relies on it to look at
    // the current token without a bounds check.
    std::vector<Token> run() {
        std::vector<Token> out;
        size_t i = 0;
        while (true) {
            while (i < text_.size() && isBlank(text_[i])) ++i;
            Token t;
            // Taken before the token is read, so that an error inside the token points at its
            // first character.
            t.position = positionOf(i);
            if (i == text_.size()) {
                t.kind = Tok::End;
                out.push_back(t);
                return out;
            }
            const char c = text_[i];
            // '\0' at the end of the text matches no second character of a symbol, so a final '<'
            // is read as Lt.
            const char n = i + 1 < text_.size() ? text_[i + 1] : '\0';
            if (c >= '0' && c <= '9') {
                size_t j = i;
                int64_t v = 0;
                while (j < text_.size() && text_[j] >= '0' && text_[j] <= '9') {
                    // The range check after each digit keeps v at 2147483648 or less before the
                    // next step, so v * 10 + 9 is at most 21474836489 and cannot overflow 64 bits.
                    v = v * 10 + (text_[j] - '0');
                    // 2147483648 passes here for -2147483648; the parser refuses it elsewhere.
                    if (v > (int64_t)INT32_MAX + 1) throw ModelError(t.position, "integer constant out of range (above 2147483647)");
                    ++j;
                }
                // Without this, digits running into a name would become two tokens. The message
                // shows the digits and the one character after them: '12a' for 12ab.
                if (j < text_.size() && isNameStart(text_[j]))
                    throw ModelError(t.position, "malformed number '" + text_.substr(i, j + 1 - i) + "'");
                t.kind = Tok::Number;
                t.value = v;
                t.text = text_.substr(i, j - i);
                i = j;
            } else if (isNameStart(c)) {
                size_t j = i;
                while (j < text_.size() && isNameChar(text_[j])) ++j;
                t.text = text_.substr(i, j - i);
                t.kind = keyword(t.text);
                i = j;
            } else {
                i += symbol(c, n, &t);
            }
            out.push_back(t);
        }
    }

private:
    // The position of text_[i]; i never decreases from one call to the next.
    Position positionOf(size_t i) {
        // Moves over the blanks and the token passed since the last call, so all the calls
        // together walk the text once.
        for (; done_ < i; ++done_) at_ = advance(at_, text_[done_]);
        return at_;
    }

    // Compares the whole word, so iffy is a plain name. The words true and false are names here
    // too; primary() gives them their meaning.
    static Tok keyword(const std::string& w) {
        if (w == "if") return Tok::If;
        if (w == "then") return Tok::Then;
        if (w == "else") return Tok::Else;
        if (w == "end") return Tok::EndKw;
        if (w == "while") return Tok::While;
        if (w == "do") return Tok::Do;
        if (w == "local") return Tok::Local;
        if (w == "nop") return Tok::Nop;
        return Tok::Name;
    }

    // Sets the kind of t and returns how many characters it used, 1 or 2. The foreign spellings
    // are tested first because some would otherwise split into valid tokens: '=>' into Assign and
    // Gt, with a less helpful error later.
    size_t symbol(char c, char n, Token* t) const {
        // The spellings of other tools' formats, each with what to write here.
        if (c == '/' && n == '/')
            throw ModelError(t->position, "found '//': a comment starts with '#' and runs to the end of the line");
        if (c == '=' && n == '>')
            throw ModelError(t->position, "found '=>': a comparison is written '>=' (and an implication a => b "
                                          "is '!a || b')");
        if (c == '?')
            throw ModelError(t->position, "found '?': a conditional term is written '(if C then A else B)'");
        // Pairs are tried before single characters; otherwise '<=' would be read as Lt followed by
        // Assign.
        struct Two { char a, b; Tok kind; };
        static const Two two[] = {{'=', '=', Tok::Eq}, {'!', '=', Tok::Ne}, {'<', '=', Tok::Le},
                                  {'>', '=', Tok::Ge}, {'&', '&', Tok::AndAnd}, {'|', '|', Tok::OrOr}};
        for (const Two& d : two)
            if (c == d.a && n == d.b) {
                t->kind = d.kind;
                return 2;
            }
        switch (c) {
            case '(': t->kind = Tok::LParen; return 1;
            case ')': t->kind = Tok::RParen; return 1;
            case '[': t->kind = Tok::LBracket; return 1;
            case ']': t->kind = Tok::RBracket; return 1;
            case '+': t->kind = Tok::Plus; return 1;
            case '-': t->kind = Tok::Minus; return 1;
            case '*': t->kind = Tok::Star; return 1;
            case '/': t->kind = Tok::Slash; return 1;
            case '%': t->kind = Tok::Percent; return 1;
            case '<': t->kind = Tok::Lt; return 1;
            case '>': t->kind = Tok::Gt; return 1;
            case '!': t->kind = Tok::Bang; return 1;
            case '=': t->kind = Tok::Assign; return 1;
            case ';': t->kind = Tok::Semicolon; return 1;
            case ',': t->kind = Tok::Comma; return 1;
            default: break;
        }
        // Only a lone '&' or '|' gets here, since the doubled forms have returned above.
        if (c == '&') throw ModelError(t->position, "unexpected '&' (the conjunction is '&&')");
        if (c == '|') throw ModelError(t->position, "unexpected '|' (the disjunction is '||')");
        // A byte outside printable ASCII is shown by its code, so the message stays readable: byte
        // 195 appears as \xc3.
        std::string shown = (unsigned char)c >= 32 && (unsigned char)c < 127 ? std::string(1, c) : "\\x" + hex(c);
        throw ModelError(t->position, "unexpected character '" + shown + "'");
    }

    static std::string hex(char c) {
        static const char digits[] = "0123456789abcdef";
        // char may be signed; a negative value would give a negative index into digits. For 195,
        // the high half 12 gives 'c' and the low half 3 gives '3'.
        const unsigned char u = (unsigned char)c;
        return std::string{digits[u >> 4], digits[u & 15]};
    }

    // A reference, so the text must outlive the Lexer.
    const std::string& text_;
    Position at_;      // of text_[done_]
    size_t done_ = 0;
};

// Serves one parse. Methods consume tokens from left to right and decide by the current one; only
// compoundAssignment() looks one further. A throw leaves pos_ and depth_ as they were, so a Parser
// is not usable after an error.
class Parser {
public:
    Parser(const std::string& text, Position start) : tokens_(Lexer(text, start).run()) {}

    std::unique_ptr<Expr> wholeExpression() {
        // Tested first, as primary() would only say that a term is expected.
        if (peek().kind == Tok::End) throw ModelError(peek().position, "empty expression");
        std::unique_ptr<Expr> e = expression();
        if (peek().kind == Tok::Comma)
            throw ModelError(peek().position, "found ',' after a condition: conditions are joined with '&&'");
        expect(Tok::End, "after the expression");
        return e;
    }

    // statements() stops in front of a token it cannot use. An 'end' or 'else' left here belongs
    // to no open 'if' or 'while'; anything else follows a statement without ';', as y does in "x =
    // 1 y = 2". Empty text gives an empty list.
    std::vector<Stmt> wholeStatements() {
        std::vector<Stmt> out = statements();
        if (peek().kind != Tok::End) {
            if (peek().kind == Tok::EndKw || peek().kind == Tok::Else)
                throw ModelError(peek().position, std::string("unexpected ") + tokenText(peek().kind));
            throw ModelError(peek().position, "expected ';' between statements");
        }
        return out;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    // Stays on the last token, End, however often it is called, so pos_ is always a valid index.
    Token take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    bool accept(Tok k) {
        if (peek().kind != k) return false;
        take();
        return true;
    }
    void expect(Tok k, const char* where) {
        if (peek().kind == k) {
            take();
            return;
        }
        throw ModelError(peek().position, std::string("expected ") + tokenText(k) + " " + where + ", found " +
                                                  describe(peek()));
    }
    static std::string describe(const Token& t) {
        if (t.kind == Tok::Name) return "'" + t.text + "'";
        if (t.kind == Tok::Number) return "'" + t.text + "'";
        return tokenText(t.kind);
    }

    std::unique_ptr<Expr> node(ExprKind k, Position p) {
        // The later stages walk trees recursively: a bounded size keeps
        // their depth, and the stack, bounded.
        if (++nodes_ > MAX_NODES)
            throw ModelError(p, "expression too long (more than " + std::to_string(MAX_NODES) + " terms)");
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->position = p;
        return e;
    }
    std::unique_ptr<Expr> binary(BinaryOp op, Position p, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b) {
        // The node starts where its left operand starts, while operatorAt marks the operator.
        // Parentheses leave no node, so (a + b) * c has the position of a. The position is read
        // before a is moved from.
        auto e = node(ExprKind::Binary, a->position);
        e->operatorAt = p;
        e->op = op;
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }

    // The loosest level, used afresh inside parentheses, indexes and 'if' terms. The loop groups
    // to the left: a || b || c is (a || b) || c.
    std::unique_ptr<Expr> expression() {
        // Bounds the recursion of the parser itself. An expression parsed alone may have 199
        // nested pairs of parentheses, as the outermost call counts as one level.
        if (++depth_ > 200) throw ModelError(peek().position, "expression nested too deeply");
        std::unique_ptr<Expr> e = conjunction();
        while (peek().kind == Tok::OrOr) {
            const Position p = take().position;
            e = binary(BinaryOp::Or, p, std::move(e), conjunction());
        }
        --depth_;
        return e;
    }
    std::unique_ptr<Expr> conjunction() {
        std::unique_ptr<Expr> e = comparison();
        while (peek().kind == Tok::AndAnd) {
            const Position p = take().position;
            e = binary(BinaryOp::And, p, std::move(e), comparison());
        }
        return e;
    }
    // Takes at most one comparison operator, so a < b < c is refused at the second '<' instead of
    // comparing a truth value with c.
    std::unique_ptr<Expr> comparison() {
        std::unique_ptr<Expr> e = sum();
        // Each case below sets op, throws or returns, so op has a value where it is used.
        BinaryOp op;
        switch (peek().kind) {
            case Tok::Eq: op = BinaryOp::Eq; break;
            case Tok::Ne: op = BinaryOp::Ne; break;
            case Tok::Lt: op = BinaryOp::Lt; break;
            case Tok::Le: op = BinaryOp::Le; break;
            case Tok::Gt: op = BinaryOp::Gt; break;
            case Tok::Ge: op = BinaryOp::Ge; break;
            case Tok::Assign:
                throw ModelError(peek().position, "'=' in an expression (the comparison is '==')");
            default: return e;
        }
        const Position p = take().position;
        e = binary(op, p, std::move(e), sum());
        switch (peek().kind) {
            case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge:
                throw ModelError(peek().position, "comparisons do not chain; use '&&'");
            default: break;
        }
        return e;
    }
    // Groups to the left, so 10 - 3 - 2 is (10 - 3) - 2 = 5. The lexer makes no negative numbers,
    // so a -1 is a subtraction whatever the blanks.
    std::unique_ptr<Expr> sum() {
        std::unique_ptr<Expr> e = product();
        while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
            const Token t = take();
            e = binary(t.kind == Tok::Plus ? BinaryOp::Add : BinaryOp::Sub, t.position, std::move(e), product());
        }
        return e;
    }
    // The three operators share one level and group to the left: a / b * c is (a / b) * c.
    std::unique_ptr<Expr> product() {
        std::unique_ptr<Expr> e = unary();
        while (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent) {
            const Token t = take();
            const BinaryOp op = t.kind == Tok::Star ? BinaryOp::Mul : t.kind == Tok::Slash ? BinaryOp::Div : BinaryOp::Mod;
            e = binary(op, t.position, std::move(e), unary());
        }
        return e;
    }
    // Binds tighter than any binary operator: !a == b is (!a) == b. It recurses without passing
    // through expression(), so it counts depth itself; a long run of '!' would otherwise escape
    // the limit.
    std::unique_ptr<Expr> unary() {
        if (peek().kind == Tok::Minus || peek().kind == Tok::Bang) {
            if (++depth_ > 200) throw ModelError(peek().position, "expression nested too deeply");
            const Token t = take();
            // Folding the sign into the constant is what lets -2147483648 through: its digits
            // alone exceed INT32_MAX and primary() would refuse them. In a - 2147483648 the minus
            // is binary, so the constant is refused.
            if (t.kind == Tok::Minus && peek().kind == Tok::Number) {  // a negative literal
                auto e = node(ExprKind::Constant, t.position);
                e->value = -take().value;
                --depth_;
                return e;
            }
            auto e = node(t.kind == Tok::Minus ? ExprKind::Negate : ExprKind::Not, t.position);
            e->a = unary();
            --depth_;
            return e;
        }
        return primary();
    }
    std::unique_ptr<Expr> primary() {
        const Token t = take();
        switch (t.kind) {
            case Tok::Number: {
                if (t.value > INT32_MAX) throw ModelError(t.position, "integer constant out of range (above 2147483647)");
                auto e = node(ExprKind::Constant, t.position);
                e->value = t.value;
                return e;
            }
            case Tok::Name: {
                // Constants 1 and 0, except before '[', where the word is taken as the name of an
                // array.
                if ((t.text == "true" || t.text == "false") && peek().kind != Tok::LBracket) {
                    auto e = node(ExprKind::Constant, t.position);
                    e->value = t.text == "true";
                    return e;
                }
                // Takes a single index: in a[1][2] the second '[' is left over, and the caller
                // reports it.
                if (peek().kind == Tok::LBracket) {
                    take();
                    auto e = node(ExprKind::Cell, t.position);
                    e->name = t.text;
                    e->a = expression();
                    expect(Tok::RBracket, "to close the index");
                    return e;
                }
                auto e = node(ExprKind::Name, t.position);
                e->name = t.text;
                return e;
            }
            case Tok::LParen: {
                std::unique_ptr<Expr> e = expression();
                expect(Tok::RParen, "to close '('");
                return e;
            }
            // The else branch is a full expression and reaches as far as it can: in if c then a
            // else b + 1 the sum is part of the branch. To add to the whole term, put it in
            // parentheses.
            case Tok::If: {
                auto e = node(ExprKind::IfThenElse, t.position);
                e->a = expression();
                expect(Tok::Then, "after the condition of 'if'");
                e->b = expression();
                expect(Tok::Else, "in an 'if' term (a term needs both branches)");
                e->c = expression();
                return e;
            }
            default:
                throw ModelError(t.position, "expected a term, found " + describe(t));
        }
    }

    // Stops in front of End, 'end' or 'else' and leaves that token to the caller. A body may
    // therefore be empty, and a ';' after the last statement is allowed, but ';;' is refused
    // because a statement must start after the first.
    std::vector<Stmt> statements() {
        std::vector<Stmt> out;
        // depth_ is shared with expressions. The lower limit here leaves an expression in the
        // innermost list at least 100 levels of its own.
        if (++depth_ > 100) throw ModelError(peek().position, "statements nested too deeply");
        while (true) {
            const Tok k = peek().kind;
            if (k == Tok::End || k == Tok::EndKw || k == Tok::Else) break;
            out.push_back(statement());
            if (peek().kind == Tok::Comma)
                throw ModelError(peek().position, "found ',' between statements: statements are separated by ';'");
            // A missing ';' ends the list without an error here; the caller then fails on the
            // token it finds.
            if (!accept(Tok::Semicolon)) break;
        }
        --depth_;
        return out;
    }

    // The first token alone decides the kind of statement, and its position becomes that of the
    // statement.
    Stmt statement() {
        const Token t = take();
        Stmt s;
        s.position = t.position;
        switch (t.kind) {
            case Tok::Nop: s.kind = StmtKind::Nop; return s;
            case Tok::If:
                s.kind = StmtKind::If;
                s.condition = expression();
                expect(Tok::Then, "after the condition of 'if'");
                s.body = statements();
                // An 'if' in the else branch is a statement of its own and needs its own 'end': if
                // a then x = 1 else if b then x = 2 end end.
                if (accept(Tok::Else)) s.elseBody = statements();
                expect(Tok::EndKw, "to close 'if'");
                return s;
            case Tok::While:
                s.kind = StmtKind::While;
                s.condition = expression();
                expect(Tok::Do, "after the condition of 'while'");
                s.body = statements();
                expect(Tok::EndKw, "to close 'while'");
                return s;
            case Tok::Local: {
                s.kind = StmtKind::Local;
                const Token name = take();
                if (name.kind != Tok::Name) throw ModelError(name.position, "expected a name after 'local'");
                s.name = name.text;
                // Size and initial value are each optional and independent; what is absent stays
                // unset in s.
                if (accept(Tok::LBracket)) {
                    s.size = expression();
                    expect(Tok::RBracket, "to close the size");
                }
                if (accept(Tok::Assign)) s.value = expression();
                return s;
            }
            case Tok::Name: {
                s.kind = StmtKind::Assign;
                // Made as a plain name and turned into a cell when '[' follows, so the target
                // counts as one node besides its index.
                auto target = node(ExprKind::Name, t.position);
                target->name = t.text;
                if (accept(Tok::LBracket)) {
                    target->kind = ExprKind::Cell;
                    target->a = expression();
                    expect(Tok::RBracket, "to close the index");
                }
                s.target = std::move(target);
                // Has to come before expect(), which would answer x += 1 with a bare "expected
                // '='". The index is shown as [i], whatever it was: x[2] += 1 gives the advice
                // x[i] = x[i] + t.
                compoundAssignment(t.text + (s.target->kind == ExprKind::Cell ? "[i]" : ""));
                if (peek().kind == Tok::Eq)
                    throw ModelError(peek().position, "'==' in an assignment (the assignment is '=')");
                expect(Tok::Assign, "in an assignment");
                s.value = expression();
                return s;
            }
            default:
                throw ModelError(t.position, "expected a statement, found " + describe(t));
        }
    }

    // Refuses `v++`, `v--` and `v += t` (and `-=`, `*=`, `/=`, `%=`) after
    // the target v of an assignment, saying what to write instead.
    void compoundAssignment(const std::string& target) const {
        // Only looks and consumes nothing, so an ordinary assignment goes on untouched. The lexer
        // has no compound symbols: '+=' arrives as Plus then Assign, and '++' as two Plus tokens.
        const Tok k = peek().kind;
        const char* op = k == Tok::Plus ? "+" : k == Tok::Minus ? "-" : k == Tok::Star ? "*" : k == Tok::Slash ? "/"
                       : k == Tok::Percent ? "%" : nullptr;
        if (op == nullptr || pos_ + 1 >= tokens_.size()) return;
        const Tok next = tokens_[pos_ + 1].kind;
        const std::string o = op;
        if (next == Tok::Assign)
            throw ModelError(peek().position, "found '" + o + "=': write '" + target + " = " + target + " " + o + " t'");
        if ((k == Tok::Plus || k == Tok::Minus) && next == k)
            throw ModelError(peek().position, "found '" + o + o + "': write '" + target + " = " + target + " " + o + " 1'");
    }

    // Counts over the whole parse, all statements together. Long chains need it, since they are
    // built in loops that depth_ does not see: a sum of n single terms makes a tree n levels deep
    // with 2n - 1 nodes, so 2000 terms (3999 nodes) pass and 2001 do not.
    static constexpr uint32_t MAX_NODES = 4000;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    // Raised on entry to expression(), statements() and a signed or negated unary(), and lowered
    // on their normal return; a new return path in them must lower it too.
    int depth_ = 0;
    uint32_t nodes_ = 0;
};

}  // namespace

// start is the position of the first character of text, so that errors point into the surrounding
// source. Each call has its own Parser, so the limits on size and depth start afresh.
std::unique_ptr<Expr> parseExpression(const std::string& text, Position start) {
    return Parser(text, start).wholeExpression();
}

// Unlike parseExpression(), accepts empty text.
std::vector<Stmt> parseStatements(const std::string& text, Position start) {
    return Parser(text, start).wholeStatements();
}

const char* binaryOpText(BinaryOp op) {
    // Indexed by the value of op, so the order must follow the declaration of BinaryOp; an
    // operator added there needs its text at the same place here.
    static const char* const names[] = {"+", "-", "*", "/", "%", "==", "!=", "<", "<=", ">", ">=", "&&", "||"};
    return names[(int)op];
}

}  // namespace checker
