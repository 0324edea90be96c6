// Strings, regular expressions and dates end to end through the library's prototype functions:
// the String search, slice and split functions, RegExp construction, replace with groups and with
// a function, test with lastIndex, exec with its groups and index, search, match and split by a
// pattern; Date.UTC, the UTC getters, a month setter that carries into the year, an invalid date.
package glimt.programs {
    // The replacement function of a replace: the match in brackets.
    public function bracket(match:*, ...rest):* asm {
        pushstring "<"
        getlocal1
        add
        pushstring ">"
        add
        returnvalue
    }

    public function main():* asm {
        pushstring "Hello, World"
        setlocal1
        getlocal1
        callproperty toUpperCase, 0
        setlocal2
        findpropstrict RegExp
        pushstring "(o)(r?)"
        pushstring "g"
        constructprop RegExp, 2
        setlocal3
        findpropstrict RegExp
        pushstring "([A-Za-z]+), ([A-Za-z]+)"
        constructprop RegExp, 1
        getlocal1
        callproperty exec, 1
        setlocal 4
        findpropstrict Date
        findpropstrict Date
        getproperty Date
        pushshort 2024
        pushbyte 1
        pushbyte 29
        pushbyte 13
        pushbyte 5
        pushbyte 9
        pushbyte 7
        callproperty UTC, 7
        constructprop Date, 1
        setlocal 5
        // s.indexOf('o')
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushstring "o"
        callproperty indexOf, 1
        add
        setlocal2
        // s.lastIndexOf('o')
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushstring "o"
        callproperty lastIndexOf, 1
        add
        setlocal2
        // s.charAt(4)
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushbyte 4
        callproperty charAt, 1
        add
        setlocal2
        // s.charCodeAt(0)
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushbyte 0
        callproperty charCodeAt, 1
        add
        setlocal2
        // s.substring(7)
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushbyte 7
        callproperty substring, 1
        add
        setlocal2
        // s.substr(-5, 3)
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushbyte -5
        pushbyte 3
        callproperty substr, 2
        add
        setlocal2
        // s.slice(-5, -1)
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushbyte -5
        pushbyte -1
        callproperty slice, 2
        add
        setlocal2
        // s.split(', ').join('+')
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushstring ", "
        callproperty split, 1
        pushstring "+"
        callproperty join, 1
        add
        setlocal2
        // s.replace(re, '[$1$2]')
        getlocal2
        pushstring "|"
        add
        getlocal1
        getlocal3
        pushstring "[$1$2]"
        callproperty replace, 2
        add
        setlocal2
        // re.lastIndex
        getlocal2
        pushstring "|"
        add
        getlocal3
        getproperty lastIndex
        add
        setlocal2
        // re.test(s)
        getlocal2
        pushstring "|"
        add
        getlocal3
        getlocal1
        callproperty test, 1
        add
        setlocal2
        // re.lastIndex
        getlocal2
        pushstring "|"
        add
        getlocal3
        getproperty lastIndex
        add
        setlocal2
        // m[2] + ',' + m[1]
        getlocal2
        pushstring "|"
        add
        getlocal 4
        pushbyte 2
        getproperty [public]::[]
        pushstring ","
        add
        getlocal 4
        pushbyte 1
        getproperty [public]::[]
        add
        add
        setlocal2
        // m.index
        getlocal2
        pushstring "|"
        add
        getlocal 4
        getproperty index
        add
        setlocal2
        // s.search(/W/)
        getlocal2
        pushstring "|"
        add
        getlocal1
        findpropstrict RegExp
        pushstring "W"
        constructprop RegExp, 1
        callproperty search, 1
        add
        setlocal2
        // s.match(/l+/g).join('/')
        getlocal2
        pushstring "|"
        add
        getlocal1
        findpropstrict RegExp
        pushstring "l+"
        pushstring "g"
        constructprop RegExp, 2
        callproperty match, 1
        pushstring "/"
        callproperty join, 1
        add
        setlocal2
        // 'a1b22c333'.split(/\d+/).join()
        getlocal2
        pushstring "|"
        add
        pushstring "a1b22c333"
        findpropstrict RegExp
        pushstring "\\d+"
        constructprop RegExp, 1
        callproperty split, 1
        callproperty join, 0
        add
        setlocal2
        // 'x-y-z'.replace(/-/g, fn)
        getlocal2
        pushstring "|"
        add
        pushstring "x-y-z"
        findpropstrict RegExp
        pushstring "-"
        pushstring "g"
        constructprop RegExp, 2
        findpropstrict package("glimt.programs")::bracket
        getproperty package("glimt.programs")::bracket
        callproperty replace, 2
        add
        setlocal2
        // d.getTime()
        getlocal2
        pushstring "|"
        add
        getlocal 5
        callproperty getTime, 0
        add
        setlocal2
        // date fields
        getlocal2
        pushstring "|"
        add
        getlocal 5
        callproperty getUTCFullYear, 0
        pushstring "-"
        add
        getlocal 5
        callproperty getUTCMonth, 0
        add
        pushstring "-"
        add
        getlocal 5
        callproperty getUTCDate, 0
        add
        pushstring " "
        add
        getlocal 5
        callproperty getUTCDay, 0
        add
        pushstring " "
        add
        getlocal 5
        callproperty getUTCHours, 0
        add
        pushstring ":"
        add
        getlocal 5
        callproperty getUTCMinutes, 0
        add
        pushstring ":"
        add
        getlocal 5
        callproperty getUTCSeconds, 0
        add
        pushstring "."
        add
        getlocal 5
        callproperty getUTCMilliseconds, 0
        add
        add
        setlocal2
        // d.setUTCMonth(13)
        getlocal2
        pushstring "|"
        add
        getlocal 5
        pushbyte 13
        callproperty setUTCMonth, 1
        add
        setlocal2
        // d.getUTCFullYear()+d.getUTCMonth()
        getlocal2
        pushstring "|"
        add
        getlocal 5
        callproperty getUTCFullYear, 0
        pushstring "/"
        add
        getlocal 5
        callproperty getUTCMonth, 0
        add
        add
        setlocal2
        // Date.UTC(1969,11,31,23,59,59,999)
        getlocal2
        pushstring "|"
        add
        findpropstrict Date
        getproperty Date
        pushshort 1969
        pushbyte 11
        pushbyte 31
        pushbyte 23
        pushbyte 59
        pushbyte 59
        pushshort 999
        callproperty UTC, 7
        add
        setlocal2
        // new Date(NaN).getTime()
        getlocal2
        pushstring "|"
        add
        findpropstrict Date
        pushdouble NaN
        constructprop Date, 1
        callproperty getTime, 0
        add
        setlocal2
        getlocal2
        returnvalue
    }
}

// The entry script prints what main answers.
script init asm {
    getlocal0
    pushscope
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
