/*
 * Holds, as one C++ raw string, a JavaScript function expression that the host evaluates and then
 * calls once with a host object (gw) and the global object, so that the engine's built-ins are
 * wrapped before any style runs. The script keeps the originals in its closure and installs
 * checking wrappers as non-writable, non-configurable properties, so later assignments by a style
 * do not replace them. It asks gw whether memory and parse inputs are acceptable. It returns an
 * object whose proxy function builds a plain engine Proxy, without the script-step trap layer
 * given to styles.
 */
#pragma once
// The bounds QJSEngine's built-ins run within, set up before a style's first line.
//
// Several built-ins loop or allocate in native code that neither looks at the interrupt flag nor
// stops before memory runs out: filling an array of two thousand million elements, sorting four
// million (a minute and a half), joining four million strings of sixty megabytes (the program
// ends), splitting sixty megabytes into single characters. Each is bounded here: arrays and
// strings past what a style could need are refused with "Out of memory", binary data is made only
// within the style's memory budget, and what may run long runs in script steps, which the time
// limit stops. Every way to the native constructors (the global names, the constructor of any
// instance or prototype, Reflect.construct, a subclass, species) leads to the bounded ones, and
// the originals stay inside this closure.

namespace questral::script {

// Evaluating the text only yields the function. The caller then passes a gw whose room(bytes) says
// whether that many bytes fit, and spare() gives the free bytes. sourceProblem and patternProblem
// give 0 when parsing is allowed, 28 for too deep, and any other nonzero for too big. jsonProblem
// and inputProblem(source, length) are truthy on refusal. The limits are 67108864 characters and
// 4194304 elements; new Float64Array(4194304) asks room(33554432), exactly maxBytes. Failures
// throw RangeError numbered 0x800A0007 or 0x800A001C.
inline constexpr const char* kJsBounds = R"JS(
(function (gw, global) {
    'use strict';
    var maxString = 67108864, maxItems = 4194304, maxBytes = maxItems * 8;
    var O = Object, defineProperty = O.defineProperty, getPrototypeOf = O.getPrototypeOf,
        descriptorOf = O.getOwnPropertyDescriptor, floor = Math.floor, ceil = Math.ceil,
        construct = Reflect.construct, ownKeys = Reflect.ownKeys, isArray = Array.isArray,
        setPrototypeOf = O.setPrototypeOf,
        RangeErrorType = RangeError, TypeErrorType = TypeError, RegExpType = RegExp,
        iteratorKey = Symbol.iterator, spreadableKey = Symbol.isConcatSpreadable,
        objectToString = O.prototype.toString, exec = RegExpType.prototype.exec,
        matchKey = Symbol.match, regExpMatch = RegExpType.prototype[matchKey],
        searchKey = Symbol.search,
        isGlobal = descriptorOf(RegExpType.prototype, 'global').get;
    var call = Function.prototype.call;
    // f.apply(self, args) and f.call(self, ...) that a script cannot redirect by replacing
    // Function.prototype's own members.
    var apply = call.bind(Function.prototype.apply), invoke = call.bind(call);

    // The runtime's errors, numbered as JScript numbered them, so that a script can tell them.
    function fail(message, number) {
        var e = new RangeErrorType(message);
        defineProperty(e, 'number',
                       { value: 0x800A0000 | number, writable: true, configurable: true });
        throw e;
    }
    function tooBig() { fail('Out of memory', 7); }
    function tooDeep() { fail('Out of stack space', 28); }
    function fix(object, name, value) {
        defineProperty(object, name,
                       { value: value, writable: false, configurable: false, enumerable: false });
    }
    function text(v) { return `${v}`; }
    function integer(v) { var n = +v; return n !== n ? 0 : (n < 0 ? ceil(n) : floor(n)); }
    function lengthOf(o) { var n = integer(o.length); return n > 0 ? n : 0; }
    function toIndex(v) {
        var n = v === undefined ? 0 : integer(v);
        if (n < 0 || n > 9007199254740991) throw new RangeErrorType('Invalid array length');
        return n;
    }
    function itemsOf(self) {
        if (self === null || self === undefined) throw new TypeErrorType('Object expected');
        var o = O(self);
        if (lengthOf(o) > maxItems) tooBig();
        return o;
    }
    // What an iterable or an array-like holds, read in script steps and at most maxItems.
    function listOf(source) {
        var list = [], n = 0;
        if (source !== null && source !== undefined && typeof source[iteratorKey] === 'function') {
            for (var v of source) {
                if (n >= maxItems) tooBig();
                list[n++] = v;
            }
            return list;
        }
        var o = itemsOf(source), count = lengthOf(o);
        for (var i = 0; i < count; i++) list[i] = o[i];
        return list;
    }
    function replace(proto, name, make) {
        var original = proto[name];
        if (typeof original === 'function') fix(proto, name, make(original));
    }

    // ---- Binary data: at most maxItems elements and maxBytes, within the memory budget.
    var TypedArray = getPrototypeOf(Int8Array), typedLength = descriptorOf(TypedArray.prototype,
                                                                            'length').get;
    function typedCount(v) { try { return invoke(typedLength, v); } catch (e) { return -1; } }
    var byteLengths = [];
    function bufferBytes(v) {
        for (var i = 0; i < byteLengths.length; i++) {
            try { return invoke(byteLengths[i], v); } catch (e) {}
        }
        return -1;
    }
    function room(count, size) { if (!(count <= maxItems) || !gw.room(count * size)) tooBig(); }
    // What the engine gives each short text it makes (a key, a character), and each pair of a key
    // and a value, with the list that holds them.
    var perText = 128, perEntry = 384;
    // The constructor a script sees: a function of its own (so that instanceof, subclasses and
    // species behave as with the original) that builds through the original after the check.
    function bound(name, check) {
        var T = global[name];
        var bounded = function () {
            if (new.target === undefined) throw new TypeErrorType('Type error');
            return construct(T, check(arguments), new.target);
        };
        setPrototypeOf(bounded, getPrototypeOf(T));
        var keys = ownKeys(T);
        for (var i = 0; i < keys.length; i++) {
            if (keys[i] !== 'prototype') defineProperty(bounded, keys[i], descriptorOf(T, keys[i]));
        }
        fix(bounded, 'prototype', T.prototype);
        fix(global, name, bounded);
        fix(T.prototype, 'constructor', bounded);
    }
    ['ArrayBuffer', 'SharedArrayBuffer'].forEach(function (name) {
        if (typeof global[name] !== 'function') return;
        var byteLength = descriptorOf(global[name].prototype, 'byteLength');
        if (byteLength && typeof byteLength.get === 'function') byteLengths.push(byteLength.get);
        bound(name, function (args) {
            var bytes = toIndex(args[0]);
            if (!(bytes <= maxBytes) || !gw.room(bytes)) tooBig();
            return [bytes];
        });
    });
    ['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',
     'Uint32Array', 'Float32Array', 'Float64Array', 'BigInt64Array', 'BigUint64Array']
        .forEach(function (name) {
            if (typeof global[name] !== 'function') return;
            var size = global[name].BYTES_PER_ELEMENT;
            bound(name, function (args) {
                var first = args[0];
                if (first === null || (typeof first !== 'object' && typeof first !== 'function')) {
                    var length = toIndex(first);
                    room(length, size);
                    return [length];
                }
                var count = typedCount(first);
                if (count >= 0) {
                    room(count, size);
                    return [first];
                }
                var bytes = bufferBytes(first);
                if (bytes >= 0) {  // a view of memory that exists: no room needed
                    var offset = toIndex(args[1]);
                    var viewed = args[2] === undefined ? (bytes - offset) / size : toIndex(args[2]);
                    if (!(viewed <= maxItems)) tooBig();
                    return args[2] === undefined ? [first, offset] : [first, offset, viewed];
                }
                var list = listOf(first);
                room(list.length, size);
                return [list];
            });
        });
    replace(TypedArray, 'from', function (from) {
        return function (source, mapFn, thisArg) {
            return apply(from, this,
                         [typedCount(source) >= 0 ? source : listOf(source), mapFn, thisArg]);
        };
    });

    // ---- Arrays: at most maxItems elements for any built-in that walks them.
    var A = Array.prototype, S = String.prototype, T = TypedArray.prototype;
    function walking(original) {
        return function () {
            itemsOf(this);
            return apply(original, this, arguments);
        };
    }
    ['fill', 'indexOf', 'lastIndexOf', 'includes', 'reverse', 'copyWithin', 'splice', 'slice',
     'map', 'filter', 'forEach', 'every', 'some', 'reduce', 'reduceRight', 'find', 'findIndex',
     'findLast', 'findLastIndex', 'keys', 'values', 'entries', 'shift', 'unshift']
        .forEach(function (name) { replace(A, name, walking); });

    // A joined text is built in script steps and stops at maxString.
    function joined(self, separator, each) {
        var o = itemsOf(self), count = lengthOf(o);
        var sep = separator === undefined ? ',' : text(separator);
        var out = '', size = 0;
        for (var i = 0; i < count; i++) {
            var v = o[i], piece = v === undefined || v === null ? '' : each(v);
            size += piece.length + (i > 0 ? sep.length : 0);
            if (size > maxString) tooBig();
            out = i > 0 ? out + sep + piece : piece;
        }
        return out;
    }
    var localeSeparator = apply(A.toLocaleString, ['a', 'b'], []).slice(1, -1);
    function join(separator) { return joined(this, separator, text); }
    function toLocaleString() {
        return joined(this, localeSeparator, function (v) { return text(v.toLocaleString()); });
    }
    function toString() {
        var o = O(this), f = o.join;
        return typeof f === 'function' ? invoke(f, o) : invoke(objectToString, o);
    }
    function typed(f) {
        return function () {
            if (typedCount(this) < 0) throw new TypeErrorType('Type error');
            return apply(f, this, arguments);
        };
    }
    fix(A, 'join', join);
    fix(A, 'toLocaleString', toLocaleString);
    fix(A, 'toString', toString);
    fix(T, 'join', typed(join));
    fix(T, 'toLocaleString', typed(toLocaleString));
    fix(T, 'toString', toString);

    // The engine's own sort neither stops for the time limit nor is quick: four million numbers
    // take a minute and a half. A stable merge sort in script steps, as the language defines it.
    function defaultOrder(x, y) { return x < y ? -1 : (x > y ? 1 : 0); }
    fix(A, 'sort', function (compare) {
        if (compare !== undefined && typeof compare !== 'function')
            throw new TypeErrorType('Type error');
        var o = itemsOf(this), count = lengthOf(o), values = [], n = 0, undefinedCount = 0, i;
        for (i = 0; i < count; i++) {
            if (!(i in o)) continue;
            var v = o[i];
            if (v === undefined) undefinedCount++;
            else values[n++] = v;
        }
        // Without a comparison the values are ordered by their texts, each made once.
        var keys = values, order;
        if (compare === undefined) {
            keys = [];
            for (i = 0; i < n; i++) keys[i] = text(values[i]);
            order = defaultOrder;
        } else {
            order = function (x, y) {
                var r = +compare(x, y);
                return r !== r ? 0 : r;
            };
        }
        var index = [], scratch = [];
        for (i = 0; i < n; i++) index[i] = i;
        for (var width = 1; width < n; width *= 2) {
            for (var lo = 0; lo < n; lo += 2 * width) {
                var mid = lo + width < n ? lo + width : n;
                var hi = lo + 2 * width < n ? lo + 2 * width : n;
                var a = lo, b = mid, k = lo;
                while (a < mid && b < hi)
                    scratch[k++] =
                        order(keys[index[b]], keys[index[a]]) < 0 ? index[b++] : index[a++];
                while (a < mid) scratch[k++] = index[a++];
                while (b < hi) scratch[k++] = index[b++];
            }
            var swap = index; index = scratch; scratch = swap;
        }
        for (i = 0; i < n; i++) o[i] = values[index[i]];
        for (var u = 0; u < undefinedCount; u++) o[i++] = undefined;
        for (; i < count; i++) delete o[i];
        return o;
    });

    function spreadable(v) {
        if (v === null || (typeof v !== 'object' && typeof v !== 'function')) return false;
        var s = v[spreadableKey];
        return s !== undefined ? !!s : isArray(v);
    }
    replace(A, 'concat', function (concat) {
        return function () {
            var o = O(this), total = spreadable(o) ? lengthOf(o) : 1;
            for (var i = 0; i < arguments.length; i++)
                total += spreadable(arguments[i]) ? lengthOf(arguments[i]) : 1;
            if (total > maxItems) tooBig();
            return apply(concat, this, arguments);
        };
    });
    replace(A, 'flat', function (flat) {
        return function (depth) {
            var count = 0;
            (function walk(o, level) {
                var n = lengthOf(o);
                for (var i = 0; i < n; i++) {
                    if (!(i in o)) continue;
                    var v = o[i];
                    if (level > 0 && isArray(v)) walk(v, level - 1);
                    else if (++count > maxItems) tooBig();
                }
            })(itemsOf(this), depth === undefined ? 1 : integer(depth));
            return apply(flat, this, arguments);
        };
    });
    replace(A, 'flatMap', function (flatMap) {
        return function (fn, thisArg) {
            if (typeof fn !== 'function') throw new TypeErrorType('Type error');
            var total = 0;
            return invoke(flatMap, itemsOf(this), function (v, i, o) {
                var r = invoke(fn, thisArg, v, i, o);
                total += isArray(r) ? lengthOf(r) : 1;
                if (total > maxItems) tooBig();
                return r;
            });
        };
    });
    // The engine's own from reads an iterable in one native loop (twenty seconds for four million
    // values) that neither stops for the time limit nor counts what it makes: it runs in script
    // steps.
    var ArrayType = Array, arrayValues = Array.prototype[iteratorKey];
    fix(Array, 'from', function from(source, mapFn, thisArg) {
        if (mapFn !== undefined && typeof mapFn !== 'function')
            throw new TypeErrorType('Type error');
        if (source === null || source === undefined) throw new TypeErrorType('Object expected');
        var out = typeof this === 'function' && this !== ArrayType ? construct(this, []) : [];
        var n = 0, i;
        if (typeof source === 'string') {
            // By characters, a pair of surrogates as one, as the string's iterator gives them.
            room(source.length, perText);
            for (i = 0; i < source.length; i++) {
                var c = source[i], code = source.charCodeAt(i);
                if (code >= 0xD800 && code <= 0xDBFF && i + 1 < source.length) {
                    var next = source.charCodeAt(i + 1);
                    if (next >= 0xDC00 && next <= 0xDFFF) c += source[++i];
                }
                out[n] = mapFn ? invoke(mapFn, thisArg, c, n) : c;
                n++;
            }
        } else if (isArray(source) && source[iteratorKey] === arrayValues) {
            // An array that iterates as arrays do: by its indexes, much faster than its iterator.
            var count = lengthOf(itemsOf(source));
            for (i = 0; i < count; i++)
                out[i] = mapFn ? invoke(mapFn, thisArg, source[i], i) : source[i];
            n = count;
        } else if (typeof source[iteratorKey] === 'function') {
            for (var v of source) {
                if (n >= maxItems) tooBig();
                out[n] = mapFn ? invoke(mapFn, thisArg, v, n) : v;
                n++;
            }
        } else {
            var o = itemsOf(source);
            n = lengthOf(o);
            for (i = 0; i < n; i++) out[i] = mapFn ? invoke(mapFn, thisArg, o[i], i) : o[i];
        }
        out.length = n;
        return out;
    });

    // ---- What lists an object's own members builds a text (or a pair) for each: counted before
    // it is built, from the length that says how many there are (a text's, an array's).
    var stringValueOf = String.prototype.valueOf;
    function ownCount(v) {
        if (typeof v === 'string') return v.length;
        if (v === null || (typeof v !== 'object' && typeof v !== 'function')) return 0;
        var n = typedCount(v);
        if (n >= 0) return n;
        if (isArray(v)) return lengthOf(v);
        try { return invoke(stringValueOf, v).length; } catch (e) { return 0; }
    }
    [['keys', perText], ['values', perText], ['entries', perEntry],
     ['getOwnPropertyNames', perText], ['getOwnPropertyDescriptors', 2 * perEntry]]
        .forEach(function (each) {
            replace(O, each[0], function (original) {
                return function (v) {
                    room(ownCount(v), each[1]);
                    return apply(original, this, arguments);
                };
            });
        });
    replace(Reflect, 'ownKeys', function (ownKeysOf) {
        return function (v) {
            room(ownCount(v), perText);
            return apply(ownKeysOf, this, arguments);
        };
    });
    replace(O, 'assign', function (assign) {
        return function (target) {
            var count = 0;
            for (var i = 1; i < arguments.length; i++) count += ownCount(arguments[i]);
            room(count, perEntry);
            return apply(assign, this, arguments);
        };
    });

    // ---- Strings: at most maxString characters made by one built-in.
    replace(S, 'repeat', function (repeat) {
        return function (count) {
            if (text(this).length * integer(count) > maxString) tooBig();
            return apply(repeat, this, arguments);
        };
    });
    ['padStart', 'padEnd'].forEach(function (name) {
        replace(S, name, function (pad) {
            return function (length) {
                if (integer(length) > maxString) tooBig();
                return apply(pad, this, arguments);
            };
        });
    });
    replace(S, 'concat', function (concat) {
        return function () {
            var parts = [], size = text(this).length;
            for (var i = 0; i < arguments.length; i++) {
                parts[i] = text(arguments[i]);
                size += parts[i].length;
            }
            if (size > maxString) tooBig();
            return apply(concat, this, parts);
        };
    });
    // The parts are made in one native step: at most as many as the memory budget has room for,
    // and one more, which tells that there would be more.
    replace(S, 'split', function (split) {
        return function (separator, limit) {
            checkInput(separator, text(this));
            var most = limit === undefined ? maxItems + 1 : (limit >>> 0);
            var ask = most > maxItems ? maxItems + 1 : most, fit = floor(gw.spare() / perText);
            if (ask > fit + 1) ask = fit + 1;
            var parts = invoke(split, this, separator, ask);
            if (parts.length > maxItems || (ask < most && parts.length === ask)) tooBig();
            return parts;
        };
    });
    function globalRegExp(v) {
        try { return invoke(isGlobal, v) === true; } catch (e) { return false; }
    }
    // A global match of a long text collects its matches in script steps.
    replace(S, 'match', function (match) {
        return function (pattern) {
            var s = text(this);
            if (pattern === null || typeof pattern !== 'object' ||
                typeof pattern[matchKey] !== 'function')
                checkPattern(pattern === undefined ? '' : text(pattern));
            checkInput(pattern, s);
            if ((s.length <= maxItems && gw.room((s.length + 1) * perText)) ||
                pattern === null || typeof pattern !== 'object' ||
                pattern[matchKey] !== regExpMatch || !globalRegExp(pattern))
                return apply(match, this, arguments);
            var found = [], n = 0, m;
            pattern.lastIndex = 0;
            while ((m = invoke(exec, pattern, s)) !== null) {
                if (n >= maxItems) tooBig();
                found[n++] = m[0];
                if (m[0] === '') pattern.lastIndex = pattern.lastIndex + 1;
            }
            return n ? found : null;
        };
    });
    // Replacing runs the substitution in script: the text it makes is counted as it grows. A
    // callback does not throw past the engine's own replace (it would leave the engine's buffer
    // behind): past the bound it gives empty texts, and the error comes after.
    function capture(captures, n) { return captures[n - 1] === undefined ? '' : captures[n - 1]; }
    function substitution(template, match, position, subject, captures) {
        var out = '', from = 0, at;
        while ((at = template.indexOf('$', from)) >= 0 && at + 1 < template.length) {
            out += template.slice(from, at);
            var d = template[at + 1], two = +template.slice(at + 1, at + 3);
            from = at + 2;
            if (d === '$') out += '$';
            else if (d === '&') out += match;
            else if (d === '`') out += subject.slice(0, position);
            else if (d === "'") out += subject.slice(position + match.length);
            else if (d >= '0' && d <= '9' && two >= 10 && two <= captures.length &&
                     template[at + 2] >= '0' && template[at + 2] <= '9') {
                out += capture(captures, two);
                from = at + 3;
            } else if (d >= '1' && d <= '9' && +d <= captures.length) out += capture(captures, +d);
            else if (d === '0' && two >= 1 && two <= captures.length) {
                out += capture(captures, two);
                from = at + 3;
            } else {
                out += '$';
                from = at + 1;
            }
            if (out.length > maxString) return out;
        }
        return out + template.slice(from);
    }
    replace(S, 'replace', function (original) {
        return function (pattern, replacement) {
            var subject = text(this), size = subject.length;
            checkInput(pattern, subject);
            var byFunction = typeof replacement === 'function';
            var template = byFunction ? '' : text(replacement), over = false;
            if (!byFunction) {
                // What the text can grow to at most: every position a match, each substitution
                // as long as the whole text.
                var dollars = 0;
                for (var d = template.indexOf('$'); d >= 0; d = template.indexOf('$', d + 1))
                    dollars++;
                if (size + (size + 1) * (template.length + dollars * size) <= maxString)
                    return invoke(original, subject, pattern, template);
            }
            var nextLook = 0;
            var result = invoke(original, subject, pattern, function () {
                if (over) return '';
                var n = arguments.length, match = arguments[0];
                if (typeof arguments[n - 1] !== 'string') n--;  // the named groups
                var position = arguments[n - 2], captures = [];
                for (var i = 1; i < n - 2; i++) captures[i - 1] = arguments[i];
                var piece = byFunction ? text(apply(replacement, undefined, arguments))
                          : template.indexOf('$') < 0 ? template
                          : substitution(template, match, position, subject, captures);
                size += piece.length - match.length;
                // The text the engine joins at the end is counted against the budget now and
                // then, not at every piece.
                if (size > maxString || (size > nextLook && !gw.room(2 * size))) over = true;
                if (size > nextLook) nextLook = size + 1048576;
                return over ? '' : piece;
            });
            if (over) tooBig();
            return result;
        };
    });
    ['escape', 'encodeURI', 'encodeURIComponent'].forEach(function (name) {
        var f = global[name];
        if (typeof f !== 'function') return;
        fix(global, name, function (s) {
            // Each character may become nine.
            if (text(s).length * 9 > maxString) tooBig();
            return invoke(f, undefined, s);
        });
    });

    // ---- JSON: the text is counted as it is made, in script steps.
    var stringify = JSON.stringify;
    fix(JSON, 'stringify', function (value, replacer, space) {
        var count = 0, size = 0, allowed = null;
        if (isArray(replacer)) {
            allowed = [];
            for (var i = 0; i < lengthOf(replacer); i++) {
                var k = replacer[i];
                if (typeof k === 'string' || typeof k === 'number' || k instanceof String ||
                    k instanceof Number) {
                    k = text(k);
                    if (allowed.indexOf(k) < 0) allowed[allowed.length] = k;
                }
            }
        }
        var fn = typeof replacer === 'function' ? replacer : null, over = false;
        var result = invoke(stringify, JSON, value, function (key, v) {
            if (over) return undefined;
            if (fn) v = invoke(fn, this, key, v);
            // An array is counted whole when it is met: the engine writes the holes of a sparse
            // one without asking the replacer.
            if (!isArray(this)) count++;
            size += key.length + (typeof v === 'string' ? v.length : 8);
            if (isArray(v)) {
                count += lengthOf(v);
                size += 5 * lengthOf(v);
            }
            if (count > maxItems || size > maxString) {
                over = true;  // thrown after the engine's own loop, as in replace
                return undefined;
            }
            // A list of names keeps those members of each object, in the list's order.
            if (allowed && v !== null && typeof v === 'object' && !isArray(v) &&
                !(v instanceof Number) && !(v instanceof String) && !(v instanceof Boolean)) {
                var kept = {};
                for (var j = 0; j < allowed.length; j++) {
                    var member = v[allowed[j]];
                    if (member !== undefined) kept[allowed[j]] = member;
                }
                return kept;
            }
            return v;
        }, space);
        if (over) tooBig();
        return result;
    });

    // ---- What the engine parses: looked at first (JsChecks.h), without recursion.
    function checkSource(code) {
        var n = gw.sourceProblem(code);
        if (n === 28) tooDeep();
        if (n) tooBig();
    }
    function checkPattern(pattern) {
        var n = gw.patternProblem(pattern);
        if (n === 28) tooDeep();
        if (n) tooBig();
    }
    var parseJson = JSON.parse;
    fix(JSON, 'parse', function parse(source, reviver) {
        var t = text(source);
        if (gw.jsonProblem(t)) tooBig();
        return invoke(parseJson, JSON, t, reviver);
    });

    // Code made at run time: eval runs what it is given in the global scope, as an indirect eval
    // does; Function and the generators' constructor, reached by any name, make functions of it.
    var evalCode = global.eval;
    fix(global, 'eval', function (code) {
        if (typeof code !== 'string') return code;
        checkSource(code);
        return invoke(evalCode, undefined, code);
    });
    // The source is looked at as the engine makes it: the parameters in the list of a function.
    function codeMaker(T, name, head) {
        var bounded = function () {
            var n = arguments.length, parts = [];
            for (var i = 0; i < n; i++) parts[i] = text(arguments[i]);
            checkSource(head + '(' + parts.slice(0, n - 1).join(',') + '\n) {\n' +
                        (n ? parts[n - 1] : '') + '\n})');
            return construct(T, parts, new.target === undefined ? T : new.target);
        };
        setPrototypeOf(bounded, getPrototypeOf(T));
        var keys = ownKeys(T);
        for (var k = 0; k < keys.length; k++) {
            if (keys[k] !== 'prototype') defineProperty(bounded, keys[k], descriptorOf(T, keys[k]));
        }
        fix(bounded, 'prototype', T.prototype);
        fix(T.prototype, 'constructor', bounded);
        if (name) fix(global, name, bounded);
    }
    var generatorFunction = getPrototypeOf(function* () {}).constructor;
    codeMaker(Function, 'Function', '(function anonymous');
    codeMaker(generatorFunction, '', '(function* anonymous');

    // Regular expressions by every name: RegExp, a regular expression's constructor (and so
    // species), compile, and the text patterns match and search make one of.
    var sourceOf = descriptorOf(RegExpType.prototype, 'source').get;
    function patternText(p) {
        if (p !== null && typeof p === 'object') {
            try { invoke(sourceOf, p); return null; } catch (e) {}  // made and looked at before
        }
        return p === undefined ? '' : text(p);
    }
    var BoundedRegExp = function RegExp(pattern, flags) {
        var p = patternText(pattern);
        if (p !== null) checkPattern(p);
        return construct(RegExpType, arguments,
                         new.target === undefined ? BoundedRegExp : new.target);
    };
    setPrototypeOf(BoundedRegExp, getPrototypeOf(RegExpType));
    var regExpKeys = ownKeys(RegExpType);
    for (var r = 0; r < regExpKeys.length; r++) {
        if (regExpKeys[r] !== 'prototype')
            defineProperty(BoundedRegExp, regExpKeys[r], descriptorOf(RegExpType, regExpKeys[r]));
    }
    fix(BoundedRegExp, 'prototype', RegExpType.prototype);
    fix(RegExpType.prototype, 'constructor', BoundedRegExp);
    fix(global, 'RegExp', BoundedRegExp);
    replace(RegExpType.prototype, 'compile', function (compile) {
        return function (pattern, flags) {
            var p = patternText(pattern);
            if (p !== null) checkPattern(p);
            return apply(compile, this, arguments);
        };
    });
    // The matcher recurses for each step of the text once per level of groups (JsChecks.h): a
    // deeply nested expression runs only on a text short enough for the stack. Any text this
    // short is, at any depth a pattern may have.
    var shortText = 15000;
    function checkInput(rx, s) {
        if (s.length <= shortText || rx === null || typeof rx !== 'object') return;
        var source;
        try { source = invoke(sourceOf, rx); } catch (e) { return; }
        if (gw.inputProblem(source, s.length)) tooDeep();
    }
    ['exec', 'test', matchKey, searchKey, Symbol.replace, Symbol.split].forEach(function (key) {
        replace(RegExpType.prototype, key, function (original) {
            return function (s) {
                var args = [text(s)];
                for (var i = 1; i < arguments.length; i++) args[i] = arguments[i];
                checkInput(this, args[0]);
                return apply(original, this, args);
            };
        });
    });
    replace(S, 'search', function (search) {
        return function (pattern) {
            if (pattern === null || typeof pattern !== 'object' ||
                typeof pattern[searchKey] !== 'function')
                checkPattern(pattern === undefined ? '' : text(pattern));
            checkInput(pattern, text(this));
            return apply(search, this, arguments);
        };
    });

    // ---- Proxies: each operation on one runs through a trap of ours, in script, so that a chain
    // of proxies (or one in its own target's prototypes) ends at the engine's limit of nested
    // calls with "Out of stack space" instead of recursing in native code past the stack.
    var ProxyType = global.Proxy;
    if (typeof ProxyType === 'function') {
        var traps = O.create(null);
        ['getPrototypeOf', 'setPrototypeOf', 'isExtensible', 'preventExtensions',
         'getOwnPropertyDescriptor', 'defineProperty', 'has', 'get', 'set', 'deleteProperty',
         'ownKeys', 'apply', 'construct'].forEach(function (name) {
            var standard = Reflect[name];
            traps[name] = function () {
                var handler = this.handler;
                if (handler === null) throw new TypeErrorType('Type error');  // revoked
                var trap = handler[name];
                return trap === undefined || trap === null ? apply(standard, undefined, arguments)
                                                           : apply(trap, handler, arguments);
            };
        });
        var isObject = function (v) {
            return v !== null && (typeof v === 'object' || typeof v === 'function');
        };
        var ours = function (target, handler) {
            if (!isObject(target) || !isObject(handler)) throw new TypeErrorType('Type error');
            var inner = O.create(traps);
            inner.handler = handler;
            return inner;
        };
        var revocableProxy = ProxyType.revocable;
        var BoundedProxy = function Proxy(target, handler) {
            if (new.target === undefined) throw new TypeErrorType('Type error');
            return new ProxyType(target, ours(target, handler));
        };
        fix(BoundedProxy, 'revocable', function revocable(target, handler) {
            var inner = ours(target, handler);
            var made = invoke(revocableProxy, ProxyType, target, inner);
            var revoke = made.revoke;
            return { proxy: made.proxy, revoke: function () { inner.handler = null; revoke(); } };
        });
        fix(global, 'Proxy', BoundedProxy);
    }
    // ---- Work for later: the engine runs a promise's reactions from the event loop, after the
    // call that queued them has returned, where no time limit holds them. This engine makes no
    // promise of itself (it parses neither async functions nor import(), and has no
    // queueMicrotask), so the constructor is the only road to one, and it goes. JScript had no
    // Promise either: a style that names it meets the error it met there, and can catch it.
    delete global.Promise;
    return { proxy: function (target, handler) { return new ProxyType(target, handler); } };
})
)JS";

}  // namespace questral::script
