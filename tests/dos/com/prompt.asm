; PROMPT.COM: what text mode 03h shows. After AH=00h AL=03h, then after each
; of the BIOS's font loads AX=1112h (8x8), 1111h (8x14) and 1114h (8x16), it
; prints one line
;   "0003: CELL=c LINES=l ROWS=r HEIGHT=h FONT=f"
; with the character cell (CR09 bits 4-0, plus one), the lines shown (the
; vertical display end, CR12 with CR07 bits 1 and 6, plus one), the BIOS
; data area's rows (40:84h, plus one) and character height (40:85h), and
; whether the font in plane 2 draws 'A' as the ROM's 8x8 font does (8x8) or
; not (other). The ports are DOSBox's emulated ones.
        cpu     8086
        org     100h

start:  cld
        sti
        mov     si, calls
.next:  lodsw
        or      ax, ax
        jz      .done
        push    si
        push    ax
        xor     bl, bl                  ; font block 0
        int     10h
        pop     ax
        call    print_hex
        call    show
        pop     si
        jmp     short .next
.done:  mov     ax, 0003h
        int     10h
        mov     ax, 4C00h
        int     21h

show:   call    say
        db      ': CELL=', 0
        mov     al, 09h
        call    crtc
        and     ax, 1Fh
        inc     ax
        call    print_dec
        call    say
        db      ' LINES=', 0
        mov     al, 07h
        call    crtc
        mov     bx, ax
        mov     al, 12h
        call    crtc
        test    bl, 02h
        jz      .no8
        or      ah, 1
.no8:   test    bl, 40h
        jz      .no9
        or      ah, 2
.no9:   inc     ax
        call    print_dec
        call    say
        db      ' ROWS=', 0
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     al, [84h]
        mov     bx, [85h]
        pop     ds
        xor     ah, ah
        inc     ax
        call    print_dec
        call    say
        db      ' HEIGHT=', 0
        mov     ax, bx
        call    print_dec
        call    say
        db      ' FONT=', 0
        call    font_8x8
        jne     .other
        call    say
        db      '8x8', 0
        jmp     short .shown
.other: call    say
        db      'other', 0
.shown: call    newline
        ret

GLYPH           equ     'A'
; ZF set when the first 8 lines of GLYPH in font block 0 (plane 2, 32 bytes
; a character) are those of the ROM's 8x8 font (INT 10h AX=1130h BH=03h).
font_8x8:
        push    es
        mov     ax, 1130h
        mov     bh, 03h
        int     10h                     ; ES:BP the ROM 8x8 font
        mov     si, bp
        add     si, GLYPH * 8
        mov     di, rom_glyph
        mov     cx, 8
.copy:  mov     al, [es:si]
        mov     [di], al
        inc     si
        inc     di
        loop    .copy
        ; Plane 2 at A000h, read as plain memory.
        mov     dx, 3C4h
        mov     ax, 0402h               ; SR02: write plane 2 only
        out     dx, ax
        mov     ax, 0704h               ; SR04: sequential, no odd/even
        out     dx, ax
        mov     dx, 3CEh
        mov     ax, 0204h               ; GR04: read plane 2
        out     dx, ax
        mov     ax, 0005h               ; GR05: no odd/even
        out     dx, ax
        mov     ax, 0406h               ; GR06: A000h, 64 KiB, graphics
        out     dx, ax
        mov     ax, 0A000h
        mov     es, ax
        mov     si, GLYPH * 32
        mov     di, rom_glyph
        mov     cx, 8
.compare:
        mov     al, [es:si]
        cmp     al, [di]
        jne     .done
        inc     si
        inc     di
        loop    .compare
        cmp     al, al                  ; all 8 lines alike: ZF set
.done:  pushf
        ; Text mode's planes again.
        mov     dx, 3C4h
        mov     ax, 0302h
        out     dx, ax
        mov     ax, 0304h
        out     dx, ax
        mov     dx, 3CEh
        mov     ax, 0004h
        out     dx, ax
        mov     ax, 1005h
        out     dx, ax
        mov     ax, 0E06h
        out     dx, ax
        popf
        pop     es
        ret

; AX: CRTC register AL (DOSBox's emulated ports).
crtc:   mov     dx, 3D4h
        out     dx, al
        inc     dx
        in      al, dx
        xor     ah, ah
        ret

%include "print.inc"

calls:  dw      0003h, 1112h, 1111h, 1114h, 0
rom_glyph:      times 8 db 0
