#!/usr/bin/python3
"""Writes the RTF corpus: documents in the forms Word and WordPad write
(style sheets with table styles, latent styles and list tables; tables; code
pages 1250, 1251 and 932 and fonts with their own character sets; \\bin data;
footnotes and annotations; super- and subscript; text in several scripts),
one document that LibreOffice writes from a flat ODF source, and LibreOffice's
text of each (NAME.lo.txt) that the tests compare the import with.

Run it where LibreOffice is installed (soffice); the tests need neither it
nor this script:  plugins/rtffilter/tests/corpus/make_corpus.py

With --exports BUILD_DIR it instead has the test build write our RTF export
of each document's story into export/ and adds LibreOffice's text of each
(export/NAME.lo.txt), which the round-trip test compares with the story.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def esc(text, codepage):
    """Text as RTF: ASCII as it is, other characters as \\'hh bytes of the
    code page (a two-byte character as two escapes)."""
    out = []
    for ch in text:
        if ch in '\\{}':
            out.append('\\' + ch)
        elif ord(ch) < 0x80:
            out.append(ch)
        else:
            out.append(''.join("\\'%02x" % b for b in ch.encode(codepage)))
    return ''.join(out)


def uni(text, codepage, uc=1):
    """Text as \\uN escapes, each followed by its fallback bytes in the code
    page (as Word writes it, \\ucN telling how many)."""
    out = []
    for ch in text:
        if ord(ch) < 0x80:
            out.append('\\' + ch if ch in '\\{}' else ch)
            continue
        n = ord(ch)
        fb = ch.encode(codepage, errors='replace')
        out.append('\\u%d' % (n - 65536 if n > 32767 else n) + ''.join("\\'%02x" % b for b in fb[:uc]))
    return ''.join(out)


WORD_HEAD = (r'{\rtf1\adeflang1025\ansi\ansicpg%(cpg)d\uc1\adeff31507\deff0\stshfdbch31505\stshfloch31506'
             r'\stshfhich31506\stshfbi31507\deflang1033\deflangfe1033\themelang1033\themelangfe0\themelangcs0'
             '\n')

WORD_FONTS = (r'{\fonttbl{\f0\fbidi \froman\fcharset0\fprq2{\*\panose 02020603050405020304}Times New Roman;}'
              r'{\f3\fbidi \froman\fcharset2\fprq2{\*\panose 05050102010706020507}Symbol;}'
              r'{\f37\fbidi \fswiss\fcharset0\fprq2{\*\panose 020f0502020204030204}Calibri;}'
              r'{\flomajor\f31500\fbidi \froman\fcharset0\fprq2{\*\panose 02020603050405020304}Times New Roman;}'
              r'{\f40\fbidi \froman\fcharset238\fprq2 Times New Roman CE;}'
              r'{\f41\fbidi \froman\fcharset204\fprq2 Times New Roman Cyr;}}' '\n')

WORD_COLORS = (r'{\colortbl;\red0\green0\blue0;\red0\green0\blue255;\red0\green255\blue255;}'
               r'{\*\defchp \fs22\loch\af31506\hich\af31506\dbch\af31505 }{\*\defpap \ql \li0\ri0\sa200\sl276'
               r'\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 }\noqfpromote' '\n')

WORD_STYLES = (r'{\stylesheet{\ql \li0\ri0\sa200\sl276\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto'
               r'\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \f31506\fs22'
               r'\lang1033\langfe1033\cgrid\langnp1033\langfenp1033 \snext0 \sqformat \spriority0 Normal;}' '\n'
               r'{\s1\ql \li0\ri0\sb480\sl276\slmult1\keepn\widctlpar\wrapdefault\aspalpha\aspnum\faauto\outlinelevel0'
               r'\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \ab\af31503\afs28\alang1025 \ltrch\fcs0 \b\fs28\cf2'
               r'\lang1033\langfe1033\loch\f31502\hich\af31502\dbch\af31501\cgrid\langnp1033\langfenp1033'
               r' \sbasedon0 \snext0 \slink15 \sqformat \spriority9 \styrsid1 heading 1;}' '\n'
               r'{\*\cs10 \additive \ssemihidden \sunhideused \spriority1 Default Paragraph Font;}' '\n'
               r'{\*\ts11\tsrowd\trftsWidthB3\trpaddl108\trpaddr108\trpaddfl3\trpaddft3\trpaddfb3\trpaddfr3'
               r'\trcbpat1\trcfpat1\tblind0\tblindtype3\tsvertalt\tsbrdrt\tsbrdrl\tsbrdrb\tsbrdrr\tsbrdrdgl'
               r'\tsbrdrdgr\tsbrdrh\tsbrdrv \ql \li0\ri0\sa200\sl276\slmult1\widctlpar\wrapdefault\aspalpha'
               r'\aspnum\faauto\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0'
               r' \f31506\fs22\lang1033\langfe1033\cgrid\langnp1033\langfenp1033 \snext11 \ssemihidden'
               r' \sunhideused Normal Table;}' '\n'
               r'{\*\cs15 \additive \rtlch\fcs1 \ab\af31503\afs28 \ltrch\fcs0 \b\fs28\cf2\loch\f31502\hich'
               r'\af31502\dbch\af31501 \sbasedon10 \slink1 \slocked \spriority9 Heading 1 Char;}' '\n'
               r'{\*\ts16\tsrowd\trbrdrt\brdrs\brdrw10 \trbrdrl\brdrs\brdrw10 \tsvertalt\tsbrdrt\tsbrdrl'
               r' \ql \li0\ri0\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0'
               r' \sbasedon11 \snext16 \spriority59 \styrsid2 Table Grid;}' '\n'
               r'{\s17\ql \li720\ri0\sa200\sl276\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto'
               r'\adjustright\rin0\lin720\itap0\contextualspace \sbasedon0 \snext17 \sqformat \spriority34'
               r' \styrsid3 List Paragraph;}}' '\n')

WORD_LISTS = (r'{\*\listtable{\list\listtemplateid-1412545906\listhybrid{\listlevel\levelnfc23\levelnfcn23'
              r'\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace0\levelindent0{\leveltext'
              r'\leveltemplateid67698689\'01\u-3913 ?;}{\levelnumbers;}\f3\fbias0\hres0\chhres0 \fi-360\li720'
              r'\lin720 }{\listlevel\levelnfc0\levelnfcn0\leveljc0\leveljcn0\levelfollow0\levelstartat1'
              r'\levelspace0\levelindent0{\leveltext\leveltemplateid67698691\'02\'01.;}{\levelnumbers\'01;}'
              r'\rtlch\fcs1 \af0 \ltrch\fcs0 \fi-360\li1440\lin1440 }{\listname ;}\listid1}}' '\n'
              r'{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}}' '\n'
              r'{\*\rsidtbl \rsid1\rsid2\rsid3}{\mmathPr\mmathFont34\mbrkBin0\mbrkBinSub0\msmallFrac0'
              r'\mdispDef1\mlMargin0\mrMargin0\mdefJc1\mwrapIndent1440\mintLim0\mnaryLim1}' '\n'
              r'{\info{\title A test}{\author Someone}{\operator Someone}{\creatim\yr2024\mo3\dy4\hr10\min5}'
              r'{\revtim\yr2024\mo3\dy4\hr10\min6}{\version2}{\edmins1}{\nofpages1}{\nofwords40}'
              r'{\nofchars228}{\*\company Example}{\nofcharsws267}{\vern57441}}' '\n'
              r'{\*\xmlnstbl {\xmlns1 http://schemas.microsoft.com/office/word/2003/wordml}}' '\n'
              r'\paperw12240\paperh15840\margl1440\margr1440\margt1440\margb1440\gutter0\ltrsect' '\n'
              r'\widowctrl\ftnbj\aenddoc\trackmoves0\trackformatting1\donotembedsysfont1\relyonvml0'
              r'\donotembedlingdata0\grfdocevents0\validatexml1\showplaceholdtext0\ignoremixedcontent0'
              r'\saveinvalidxml0\showxmlerrors1\noxlattoyen\expshrtn\noultrlspc\dntblnsbdb\nospaceforul'
              r'\formshade\horzdoc\dgmargin\dghspace180\dgvspace180\dghorigin1440\dgvorigin1440\dghshow1'
              r'\dgvshow1\jexpand\viewkind1\viewscale100\pgbrdrhead\pgbrdrfoot\splytwnine\ftnlytwnine'
              r'\htmautsp\nolnhtadjtbl\useltbaln\alntblind\lytcalctblwd\lyttblrtgr\lnbrkrule\nobrkwrptbl'
              r'\snaptogridincell\allowfieldendsel\wrppunct\asianbrkrule\rsidroot1\newtblstyruls\nogrowautofit'
              r'\usenormstyforlist\noindnmbrts\felnbrelev\nocxsptable\indrlsweleven\noafcnsttbl\afelev'
              r'\utinl\hwelev\spltpgpar\notcvasp\notbrkcnstfrctbl\notvatxbx\krnprsnet\cachedcolbal'
              r' \nouicompat \fet0{\*\wgrffmtfilter 2450}\nofeaturethrottle1\ilfomacatclnup0' '\n'
              r'{\*\ftnsep \ltrpar \pard\plain \ltrpar\ql \li0\ri0\widctlpar\wrapdefault\aspalpha\aspnum\faauto'
              r'\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 {\rtlch\fcs1'
              r' \af31507 \ltrch\fcs0 \insrsid1 \chftnsep \par }}' '\n'
              r'\ltrpar \sectd \ltrsect\linex0\endnhere\sectlinegrid360\sectdefaultcl\sftnbj {\*\pnseclvl1'
              r'\pnucrm\pnstart1\pnindent720\pnhang {\pntxta .}}{\*\pnseclvl2\pnucltr\pnstart1\pnindent720'
              r'\pnhang {\pntxta .}}' '\n')

WORD_TAIL = ('\n' r'{\*\themedata 504b030414000600080000002100e9de0fbfff0000001c020000130000005b436f6e74656e74}'
             '\n' r'{\*\colorschememapping 3c3f786d6c2076657273696f6e3d22312e302220656e636f64696e673d}' '\n'
             r'{\*\latentstyles\lsdstimax371\lsdlockeddef0\lsdsemihiddendef0\lsdunhideuseddef0\lsdqformatdef0'
             r'\lsdprioritydef99{\lsdlockedexcept \lsdqformat1 \lsdpriority0 \lsdlocked0 Normal;\lsdqformat1'
             r' \lsdpriority9 \lsdlocked0 heading 1;\lsdsemihidden1 \lsdunhideused1 \lsdqformat1 \lsdpriority9'
             r' \lsdlocked0 heading 2;\lsdsemihidden1 \lsdunhideused1 \lsdlocked0 Normal Indent;'
             r'\lsdpriority59 \lsdlocked0 Table Grid;\lsdsemihidden1 \lsdlocked0 Placeholder Text;}}' '\n'
             r'{\*\datastore 010500000200000018000000'
             r'4d73786d6c322e534158584d4c5265616465722e362e3000000000000000000000060000}}' '\n')


def word(body, cpg=1252, fonts=WORD_FONTS):
    return WORD_HEAD % {'cpg': cpg} + fonts + WORD_COLORS + WORD_STYLES + WORD_LISTS + body + WORD_TAIL


P = (r'\pard\plain \ltrpar\ql \li0\ri0\sa200\sl276\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto'
     r'\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \f31506\fs22\lang1033'
     r'\langfe1033\cgrid\langnp1033\langfenp1033 ')


def run(text):
    return r'{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1 ' + text + '}'


def documents():
    docs = {}
    # Word: a heading, a bulleted list, bookmarks, a hyperlink field.
    body = (r'{\*\bkmkstart _GoBack}{\*\bkmkend _GoBack}' + P.replace(r'\pard\plain', r'\pard\plain \s1') +
            run(r'Quarterly report on harbour traffic') + r'\par ' + P +
            run(r'The harbour handled more ships this quarter than in any quarter before, and the new quay '
                r'opened on time.') + r'\par ' +
            r'{\listtext\pard\plain\ltrpar \rtlch\fcs1 \af0 \ltrch\fcs0 \f3\insrsid1 \loch\af3\dbch\af0\hich\f3'
            r' \'b7\tab}' + P.replace(r'\li0', r'\fi-360\li720').replace(r'\lin0', r'\lin720') +
            run(r'Container ships rose by a tenth') + r'\par ' +
            r'{\listtext\pard\plain\ltrpar \rtlch\fcs1 \af0 \ltrch\fcs0 \f3\insrsid1 \loch\af3\dbch\af0\hich\f3'
            r' \'b7\tab}' + P.replace(r'\li0', r'\fi-360\li720').replace(r'\lin0', r'\lin720') +
            run(r'Ferries kept their timetable') + r'\par ' + P +
            run(r'See ') + r'{\field{\*\fldinst {\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1  HYPERLINK '
            r'"http://example.org/harbour" }{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1 {\*\datafield '
            r'00d0c9ea79f9bace118c8200aa004ba90b02000000170000001b00000068007400740070003a002f002f0000}}}'
            r'{\fldrslt {\rtlch\fcs1 \af31507 \ltrch\fcs0 \cs15\ul\cf2\insrsid1 the harbour pages}}}' +
            run(r' for the figures.') + r'\par ')
    docs['word-stylesheet'] = word(body)

    # Word: a table of two rows and three cells, then a paragraph.
    def row(cells):
        r = (r'\trowd \irow0\irowband0\ltrrow\ts16\trgaph108\trleft-108\trbrdrt\brdrs\brdrw10 \trbrdrl\brdrs'
             r'\brdrw10 \trbrdrb\brdrs\brdrw10 \trbrdrr\brdrs\brdrw10 \trbrdrh\brdrs\brdrw10 \trbrdrv\brdrs'
             r'\brdrw10 \trftsWidth1\trftsWidthB3\trautofit1\trpaddl108\trpaddr108\trpaddfl3\trpaddfr3'
             r'\tblrsid2\tbllkhdrrows\tbllklastrow\tbllkhdrcols\tbllklastcol\tblind0\tblindtype3 '
             r'\clvertalt\clbrdrt\brdrs\brdrw10 \clbrdrl\brdrs\brdrw10 \clbrdrb\brdrs\brdrw10 \clbrdrr'
             r'\brdrs\brdrw10 \cltxlrtb\clftsWidth3\clwWidth3192\clshdrawnil \cellx3084\clvertalt\clbrdrt'
             r'\brdrs\brdrw10 \cltxlrtb\clftsWidth3\clwWidth3192\clshdrawnil \cellx6276\clvertalt\clbrdrt'
             r'\brdrs\brdrw10 \cltxlrtb\clftsWidth3\clwWidth3192\clshdrawnil \cellx9468')
        out = r'\pard\plain \ltrpar\ql \li0\ri0\widctlpar\intbl\wrapdefault\aspalpha\aspnum\faauto\adjustright'
        out += r'\rin0\lin0\yts16 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \f31506\fs22 '
        for c in cells:
            out += run(c) + r'{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid2 \cell }'
        out += (r'\pard\plain \ltrpar\ql \li0\ri0\sa200\sl276\slmult1\widctlpar\intbl\wrapdefault\aspalpha'
                r'\aspnum\faauto\adjustright\rin0\lin0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 '
                r'\f31506\fs22 {\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid2 ' + r + r'\row }')
        return out
    body = (P + run('Prices by berth:') + r'\par ' + row(['Berth', 'Ships', 'Tonnes']) +
            row(['North', 'twelve', 'forty']) + row(['South', '', 'nine']) + P + run('End of the table.') +
            r'\par ')
    docs['word-table'] = word(body)

    # WordPad, code page 1250 (Polish and Czech), fonts with \fcharset238.
    pl = 'Zażółć gęślą jaźń. Článek o řece: příliš žluťoučký kůň úpěl ďábelské ódy.'
    docs['wordpad-1250'] = (r'{\rtf1\ansi\ansicpg1250\deff0\nouicompat\deflang1045{\fonttbl{\f0\fnil'
                            r'\fcharset238 Calibri;}}' '\n' r'{\*\generator Riched20 10.0.19041}\viewkind4\uc1 '
                            '\n' r'\pard\sa200\sl276\slmult1\f0\fs22\lang21 ' + esc(pl, 'cp1250') +
                            r'\par' '\n' + esc('Druhý odstavec: šťastný čtvrtek.', 'cp1250') + r'\par' '\n}' '\n')

    # WordPad, code page 1251 (Russian), a \fcharset204 font.
    ru = 'Съешь же ещё этих мягких французских булок, да выпей чаю.'
    docs['wordpad-1251'] = (r'{\rtf1\ansi\ansicpg1251\deff0\nouicompat\deflang1049{\fonttbl{\f0\fnil'
                            r'\fcharset204 Calibri;}}' '\n' r'{\*\generator Riched20 10.0.19041}\viewkind4\uc1 '
                            '\n' r'\pard\sa200\sl276\slmult1\f0\fs22\lang1049 ' + esc(ru, 'cp1251') +
                            r'\par' '\n' + esc('Вторая строка: Москва и Киев.', 'cp1251') + r'\par' '\n}' '\n')

    # Word, code page 932 (Japanese): a \fcharset128 font, bytes as escapes,
    # a trail byte written as a plain character, and \uN with two fallback
    # bytes.
    ja = '日本語の文章です。東京は晴れ。'
    tail = 'テスト'  # 83 65: the trail byte "e" stands as itself
    docs['word-932'] = (r'{\rtf1\ansi\ansicpg932\uc2\deff0\deflang1033\deflangfe1041{\fonttbl{\f0\froman'
                        r'\fcharset0\fprq2 Times New Roman;}{\f1\fnil\fcharset128\fprq1 MS Mincho{\*\falt '
                        r'\'82\'6c\'82\'72 \'96\'be\'92\'a9};}}' '\n'
                        r'{\stylesheet{\widctlpar\adjustright \fs20\lang1033\langfe1041 \snext0 Normal;}'
                        r'{\*\cs10 \additive Default Paragraph Font;}}' '\n'
                        r'\pard\plain \widctlpar\adjustright \fs20\lang1033\langfe1041 {\f0 English first. }'
                        r'{\f1\hich\af1\dbch\af1\loch\f1 ' + esc(ja, 'cp932') + '}' + r'\par ' +
                        r'{\f1\dbch\af1 ' + ''.join("\\'%02x%s" % (b[0], chr(b[1])) for b in
                                                    [c.encode('cp932') for c in tail]) + r'}\par ' +
                        r'{\f0 Unicode: }{\f1 ' + uni('大阪と京都', 'cp932', 2) + r'}\par }' '\n')

    # A Windows-1252 document whose fonts carry their own character sets.
    docs['fcharset-fonts'] = (r'{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}'
                              r'{\f1\fswiss\fcharset238 Arial CE;}{\f2\fswiss\fcharset204 Arial Cyr;}'
                              r'{\f3\fswiss\fcharset161 Arial Greek;}}' '\n'
                              r'\pard\f0\fs20 Caf\'e9 cr\'e8me. \f1 ' + esc('Łódź i Kraków.', 'cp1250') +
                              r' \f2 ' + esc('Привет, мир.', 'cp1251') + r' \f3 ' +
                              esc('Καλημέρα κόσμε.', 'cp1253') + r'\f0\par }' '\n')

    # Pictures and shapes with binary data that holds braces and backslashes
    # (a real PNG, so that LibreOffice loads it, with a text chunk of them).
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 0, 0, 0, 0)) +
           chunk(b'tEXt', b'Comment\x00{\\}{{}}\\\\par text that is no text}') +
           chunk(b'IDAT', zlib.compress(b'\x00\x80')) + chunk(b'IEND', b''))
    docs['bin'] = (b'{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard Before the picture. '
                   b'{\\*\\shppict{\\pict\\picw10\\pich10\\pngblip\\bin%d %s}}' % (len(png), png) +
                   b'{\\nonshppict{\\pict\\wmetafile8\\bin4 ab}c}} After it.\\par '
                   b'{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}}{\\*\\shprslt\\bin24 '
                   b'{\\rtf1 not text at all }}}And the end.\\par }\n')

    # Footnotes and annotations as Word writes them.
    docs['notes'] = word(P + run(r'The quay opened in May') + r'{\rtlch\fcs1 \af31507 \ltrch\fcs0 \cs16\super'
                         r'\insrsid1 \chftn {\footnote \ltrpar \pard\plain \ltrpar\s17\ql \li0\ri0\widctlpar'
                         r'\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 \rtlch\fcs1 '
                         r'\af31507\afs20\alang1025 \ltrch\fcs0 \fs20\lang1033 {\rtlch\fcs1 \af31507 \ltrch\fcs0'
                         r' \cs16\super\insrsid1 \chftn }{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1  After two '
                         r'years of work.}}}' + run(r' and the ferries ') +
                         r'{\*\atnid JD}{\*\atnauthor Jane Doe}\chatn {\*\annotation{\*\atndate 1234567}\pard'
                         r'\plain \s18\ql \li0\ri0\widctlpar\wrapdefault \fs20 {\field{\*\fldinst {\chatn}}}'
                         r'{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1 Check the date.}}' +
                         run(r'kept their timetable.') + r'\par ')

    # Super- and subscript, the Word forms and the form ended by \plain.
    docs['supersub'] = (r'{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Times New Roman;}}'
                        r'{\colortbl;\red0\green0\blue0;}' '\n'
                        r'\pard\plain \f0\fs24 Water is H{\sub 2}O and E = mc{\super 2}.\par '
                        r'\pard\plain \f0\fs24 Raised\super 3\nosupersub  and lowered\sub 4\nosupersub  too.\par }'
                        '\n')

    # Several scripts through \uN with their fallbacks.
    mix = [('Czech', 'Příliš žluťoučký kůň'), ('Russian', 'Широкая электрификация'),
           ('Greek', 'Ξεσκεπάζω την ψυχοφθόρα'), ('Japanese', 'いろはにほへと')]
    body = ''
    for name, text in mix:
        body += r'\pard\plain\f0\fs24 %s: ' % name + uni(text, 'cp1252') + r'\par '
    docs['multiscript'] = (r'{\rtf1\ansi\ansicpg1252\uc1\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}}'
                           '\n' + body + '}\n')
    return docs


LO_SOURCE = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
 <style:style style:name="Sup" style:family="text"><style:text-properties style:text-position="super 58%"/></style:style>
 <style:style style:name="Sub" style:family="text"><style:text-properties style:text-position="sub 58%"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Harbour report</text:h>
<text:p>The quay<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Opened in May.</text:p></text:note-body></text:note> is new, and E = mc<text:span text:style-name="Sup">2</text:span> for H<text:span text:style-name="Sub">2</text:span>O.</text:p>
<table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>
<table:table-row><table:table-cell><text:p>Berth</text:p></table:table-cell><table:table-cell><text:p>Ships</text:p></table:table-cell><table:table-cell><text:p>Tonnes</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>North</text:p></table:table-cell><table:table-cell><text:p>twelve</text:p></table:table-cell><table:table-cell><text:p>forty</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>Czech: Příliš žluťoučký kůň. Polish: Zażółć gęślą jaźń.</text:p>
<text:p>Russian: Съешь же ещё этих мягких булок.</text:p>
<text:p>Japanese: 日本語の文章です。</text:p>
<text:p>Greek: Καλημέρα κόσμε.</text:p>
<text:p>Done.</text:p>
</office:text></office:body></office:document>
'''


def soffice(args, tmp):
    subprocess.run(['soffice', '--headless', '-env:UserInstallation=file://' + tmp + '/profile'] + args,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def exports(build):
    out = os.path.join(HERE, 'export')
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, RTF_EXPORT_KEEP=out)
    subprocess.run([os.path.join(build, 'plugins/rtffilter/tests/RtffilterTests'),
                    '--gtest_filter=RtfCorpusRoundTrip.*'], env=env, check=False, stdout=subprocess.DEVNULL)
    tmp = tempfile.mkdtemp()
    try:
        for f in sorted(os.listdir(out)):
            if f.endswith('.rtf'):
                soffice(['--convert-to', 'txt:Text (encoded):UTF8', '--outdir', tmp, os.path.join(out, f)], tmp)
                shutil.copy(os.path.join(tmp, f[:-4] + '.txt'), os.path.join(out, f[:-4] + '.lo.txt'))
    finally:
        shutil.rmtree(tmp)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--exports':
        return exports(os.path.abspath(sys.argv[2]))
    tmp = tempfile.mkdtemp()
    try:
        for name, text in documents().items():
            data = text if isinstance(text, bytes) else text.encode('ascii')
            with open(os.path.join(HERE, name + '.rtf'), 'wb') as f:
                f.write(data)
        src = os.path.join(tmp, 'lo-writer.fodt')
        with open(src, 'w', encoding='utf-8') as f:
            f.write(LO_SOURCE)
        soffice(['--convert-to', 'rtf', '--outdir', tmp, src], tmp)
        shutil.copy(os.path.join(tmp, 'lo-writer.rtf'), os.path.join(HERE, 'lo-writer.rtf'))
        for f in sorted(os.listdir(HERE)):
            if not f.endswith('.rtf'):
                continue
            soffice(['--convert-to', 'txt:Text (encoded):UTF8', '--outdir', tmp, os.path.join(HERE, f)], tmp)
            shutil.copy(os.path.join(tmp, f[:-4] + '.txt'), os.path.join(HERE, f[:-4] + '.lo.txt'))
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    sys.exit(main())
